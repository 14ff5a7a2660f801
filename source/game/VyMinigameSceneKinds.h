// The scene kinds whose classes are minigames: installed into the scene-kind resolver before
// the content makes its scenes.
#pragma once

// Installs the makers once; later calls do nothing.
void registerMinigameSceneKinds();
