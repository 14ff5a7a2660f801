// Costs of the text face's measuring and multiline layout (the work behind every tooltip and
// dialogue box each frame), and of decoding UTF-8.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"

namespace {

// A face of printable ASCII with advances 5 to 14, loaded from a description in a temporary
// folder (no pages: measuring and layout only).
KTrueText& face() {
    // The lambda runs once, on the first call, so the set-up is shared by the benchmarks that call
    // face() and the one object lives until the process ends.
    static KTrueText* loaded = [] {
        // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        static char folder[] = "/tmp/vy_bench_text_XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        createFallbackArchive();
        setStateFolder(folder);
        setTextDefaultEncoding(K_TEXT_ENCODING_UTF8);
        // The 95 equals the number of lines the loop adds, for codes 32 to 126. Change the two
        // together.
        std::string description = "%ktext 2 0 95\n";
        for (int c = 32; c < 127; ++c)
            description += std::to_string(c) + " 0 0 7 15 " + std::to_string(5 + c % 10) + " 20 0 0 0\n";
        std::string path = std::string(folder) + "/bench.ktext";
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(description.data(), 1, description.size(), file);
        std::fclose(file);
        auto* f = new KTrueText;
        if (!f->loadFont(path.c_str(), "none.png"))
            std::abort();
        return f;
    }();
    return *loaded;
}

const std::string& paragraph() {
    static const std::string text = [] {
        std::string t;
        // Whole sentences of 78 bytes are added, so the text stops at 624 bytes (eight sentences),
        // not at 600.
        while (t.size() < 600)
            t += "The lamp room smells of oil and salt, and the great lens waits for its flame. ";
        return t;
    }();
    return text;
}

void BM_StringWidth60(benchmark::State& state) {
    KTrueText& f = face();
    // Cut before the loop, so that the copy is not part of the measured time.
    std::string line = paragraph().substr(0, 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.getStringWidth(line.c_str(), 0, 1, -1));
}
BENCHMARK(BM_StringWidth60);

void BM_MultilineHeight600(benchmark::State& state) {
    KTrueText& f = face();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.getMultilineHeight(paragraph().c_str(), -1, 0, 400, 0, int(state.range(0)), 0, -1));
}
BENCHMARK(BM_MultilineHeight600)->Arg(0)->Arg(3);

void BM_MultilineHitTest600(benchmark::State& state) {
    KTrueText& f = face();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.getMultilineClickedChar(paragraph().c_str(), -1, 0, 0, 400, 1000, 0, 0, 0, 0, 200, 150, -1));
}
BENCHMARK(BM_MultilineHitTest600);

void BM_DecodeUtf8(benchmark::State& state) {
    std::string text;
    // One round is 15 bytes and mixes sequences of one, two, three and four bytes; 274 rounds give
    // 4110 bytes.
    while (text.size() < 4096)
        text += "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ";
    for (auto _ : state) {
        int position = 0;
        int sum = 0;
        // A decoded 0, from the text's terminator, ends the pass. Summing the characters gives
        // DoNotOptimize a result that depends on each of them.
        for (int c; (c = textDecodeChar(1, text.c_str(), &position, true)) != 0;)
            sum += c;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeUtf8);

}  // namespace
