// The drawing state that elements share within a frame (the crop in force, the highlighted
// element): forgotten, e.g. when a test starts a new device.
#pragma once

void resetElementDrawState();

class ESceneElement;
class VySceneCamera;

// Whether a quad of the element (corners top-left, top-right, bottom-right, bottom-left) lies
// where the element's scene camera shows anything; elements with "ignore_camera" pass the
// view-based test always.
bool elementQuadInView(const ESceneElement& element, const float quad[8]);

// The same test against a given camera (none shows everything): for copies of an element drawn
// in its place by another owner.
bool quadInCameraView(const VySceneCamera* camera, const ESceneElement& element, const float quad[8]);
