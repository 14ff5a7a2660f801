// A sound recipe: a text of voices that are summed into one mono signal.
//
//   ; comment
//   rate 22050                      samples per second (8000 .. 48000)
//   seconds 4                       the sound's length
//   gain 0.8                        the mix is scaled by this, then limited to [-1, 1]
//   tone FREQ AMP START LENGTH [ATTACK RELEASE [VIBRATO_HZ VIBRATO_DEPTH]]
//   noise AMP START LENGTH SMOOTH [ATTACK RELEASE [SWELL_HZ]]
//   chirp FROM_HZ TO_HZ AMP START LENGTH [ATTACK RELEASE]
//   arpeggio STEP AMP START LENGTH HZ [HZ ...]
//
// Times are in seconds. ATTACK and RELEASE shape a voice's edges (linear ramps); a noise's
// SMOOTH (0 .. 1) is a one-pole low-pass, and its SWELL_HZ a slow rise and fall of its level;
// an arpeggio plays its notes in turn, STEP seconds each, each note with short edges. A loop
// made from a recipe joins up when its voices end as they began (silence, or a whole number
// of swells).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundRecipe {
    int rate = 22050;
    double seconds = 1.0;
    double gain = 1.0;
    std::vector<std::vector<double>> voices;  // per voice: kind code, then its numbers
    std::vector<std::string> kinds;
};

// Reads a recipe; false with the line and the reason in error.
bool parseSoundRecipe(const std::string& text, SoundRecipe& recipe, std::string& error);
// The recipe's signal as 16-bit samples (a fixed seed for the noise: the same recipe gives
// the same sound).
std::vector<std::int16_t> renderSoundRecipe(const SoundRecipe& recipe);
