// The figures' way to their particle emitters. A figure copied from an element that shows
// particles runs an instance of its own, taken from the scene's particle pool and returned when
// the figure is released. Until the particle system offers such instances, no figure has one:
// the two operations below are the only place that will change.
#pragma once

class ESceneElement;

namespace NSMatch3 {

// Whether the element shows particles (then a copy takes an instance of its own).
bool elementHasParticles(const ESceneElement* element);
// An instance for the figure's element, or null when there is none to take.
void* acquireFigureParticles(ESceneElement* figureElement);
// Returns the instance to the scene's pool.
void releaseFigureParticles(ESceneElement* figureElement, void* instance);

}  // namespace NSMatch3
