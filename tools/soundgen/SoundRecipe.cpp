#include "tools/soundgen/SoundRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

constexpr double TWO_PI = 6.283185307179586;

// How many numbers each voice takes at least and at most.
struct VoiceShape {
    const char* name;
    std::size_t least;
    std::size_t most;  // 0: any number
};
constexpr VoiceShape SHAPES[] = {
    {"tone", 4, 8},
    {"noise", 4, 7},
    {"chirp", 5, 7},
    {"arpeggio", 5, 0},
};

// The level of a voice's edges at time t within [0, length).
double edges(double t, double length, double attack, double release) {
    double level = 1.0;
    if (attack > 0.0 && t < attack)
        level = t / attack;
    if (release > 0.0 && t > length - release)
        level = std::min(level, (length - t) / release);
    return std::clamp(level, 0.0, 1.0);
}

double at(const std::vector<double>& v, std::size_t i, double fallback) {
    return i < v.size() ? v[i] : fallback;
}

}  // namespace

bool parseSoundRecipe(const std::string& text, SoundRecipe& recipe, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        const std::size_t comment = line.find(';');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        std::vector<double> values;
        double value = 0.0;
        while (words >> value) {
            if (!std::isfinite(value)) {
                error = "line " + std::to_string(number) + ": a number is not finite";
                return false;
            }
            values.push_back(value);
        }
        if (!words.eof()) {
            error = "line " + std::to_string(number) + ": not a number after \"" + word + "\"";
            return false;
        }
        if (word == "rate" && values.size() == 1 && values[0] >= 8000 && values[0] <= 48000) {
            recipe.rate = static_cast<int>(values[0]);
        } else if (word == "seconds" && values.size() == 1 && values[0] > 0.0 && values[0] <= 600.0) {
            recipe.seconds = values[0];
        } else if (word == "gain" && values.size() == 1) {
            recipe.gain = values[0];
        } else {
            const VoiceShape* shape = nullptr;
            for (const VoiceShape& s : SHAPES)
                if (word == s.name)
                    shape = &s;
            if (!shape || values.size() < shape->least || (shape->most && values.size() > shape->most)) {
                error = "line " + std::to_string(number) + ": \"" + word + "\" with " + std::to_string(values.size()) +
                        " numbers is not a recipe line";
                return false;
            }
            recipe.kinds.push_back(word);
            recipe.voices.push_back(values);
        }
    }
    return true;
}

std::vector<std::int16_t> renderSoundRecipe(const SoundRecipe& recipe) {
    const std::size_t count = static_cast<std::size_t>(recipe.seconds * recipe.rate);
    std::vector<double> mix(count, 0.0);
    const double dt = 1.0 / recipe.rate;
    std::uint32_t seed = 0x2545F491u;
    auto random = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<double>(seed) / 4294967295.0 * 2.0 - 1.0;
    };
    for (std::size_t v = 0; v < recipe.voices.size(); v++) {
        const std::vector<double>& p = recipe.voices[v];
        const std::string& kind = recipe.kinds[v];
        // A voice starts within the sound, or at its end (and is not heard): a start past it has
        // no sample index.
        const double start = std::clamp(kind == "chirp" ? p[3] : p[2], 0.0, recipe.seconds);
        const std::size_t first = std::min(static_cast<std::size_t>(start * recipe.rate), count);
        double phase = 0.0;
        double low = 0.0;
        if (kind == "tone") {
            const double freq = p[0], amp = p[1], length = p[3];
            const double attack = at(p, 4, 0.01), release = at(p, 5, 0.01);
            const double vibratoHz = at(p, 6, 0.0), vibratoDepth = at(p, 7, 0.0);
            for (std::size_t i = first; i < count && (i - first) * dt < length; i++) {
                const double t = (i - first) * dt;
                const double f = freq * (1.0 + vibratoDepth * std::sin(TWO_PI * vibratoHz * t));
                phase += TWO_PI * f * dt;
                mix[i] += amp * edges(t, length, attack, release) * std::sin(phase);
            }
        } else if (kind == "noise") {
            const double amp = p[0], length = p[2], smooth = std::clamp(p[3], 0.0, 0.999);
            const double attack = at(p, 4, 0.0), release = at(p, 5, 0.0), swell = at(p, 6, 0.0);
            for (std::size_t i = first; i < count && (i - first) * dt < length; i++) {
                const double t = (i - first) * dt;
                low = smooth * low + (1.0 - smooth) * random();
                const double level = swell > 0.0 ? 0.5 - 0.5 * std::cos(TWO_PI * swell * t) : 1.0;
                mix[i] += amp * level * edges(t, length, attack, release) * low * (1.0 + 4.0 * smooth);
            }
        } else if (kind == "chirp") {
            const double from = p[0], to = p[1], amp = p[2], length = p[4];
            const double attack = at(p, 5, 0.02), release = at(p, 6, 0.05);
            for (std::size_t i = first; i < count && (i - first) * dt < length; i++) {
                const double t = (i - first) * dt;
                const double f = from + (to - from) * (t / length);
                phase += TWO_PI * f * dt;
                // A cry: the tone with a little of its octave.
                mix[i] += amp * edges(t, length, attack, release) * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
            }
        } else if (kind == "arpeggio") {
            const double step = std::max(p[0], 0.01), amp = p[1], length = p[3];
            const std::size_t notes = p.size() - 4;
            for (std::size_t i = first; i < count && (i - first) * dt < length; i++) {
                const double t = (i - first) * dt;
                const std::size_t note = static_cast<std::size_t>(t / step);
                const double inNote = t - note * step;
                const double freq = p[4 + note % notes];
                phase += TWO_PI * freq * dt;
                const double decay = std::exp(-3.0 * inNote / step);
                mix[i] += amp * edges(inNote, step, 0.01, 0.02) * decay * std::sin(phase);
            }
        }
    }
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; i++)
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * recipe.gain, -1.0, 1.0) * 32000.0));
    return samples;
}
