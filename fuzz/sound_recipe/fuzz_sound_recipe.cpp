// Sound recipes of the sound tool (tools/soundgen): the input as a recipe text, read as the tool
// reads it and, when it reads, rendered into its samples: as many as its length at its rate, each
// within the range the tool scales the mix to. A recipe whose rendering would take more than
// RENDER_BUDGET sample steps (a recipe may ask for ten minutes at 48 kHz, every voice over the
// whole of it) is only read, so that one input keeps within the fuzzer's time limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundgen/SoundRecipe.h"

namespace {

constexpr double RENDER_BUDGET = 4.0e6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SoundRecipe recipe;
    std::string error;
    if (!parseSoundRecipe(text, recipe, error)) {
        if (error.empty())
            __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (recipe.voices.size() != recipe.kinds.size())
        __builtin_trap();
    const double samples = recipe.seconds * recipe.rate;
    if (samples * double(recipe.voices.size() + 1) > RENDER_BUDGET)
        return 0;
    const std::vector<std::int16_t> rendered = renderSoundRecipe(recipe);
    if (rendered.size() != static_cast<std::size_t>(samples))
        __builtin_trap();
    for (const std::int16_t sample : rendered)
        if (sample < -32000 || sample > 32000)
            __builtin_trap();
    return 0;
}
