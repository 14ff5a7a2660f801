// The probe of FuzzCorpus.HangsAndSwellsFailTheReplay: a harness whose input "hang" never ends
// and whose input "swell" holds 300 MB for a moment; any other input ends at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && std::memcmp(data, "hang", 4) == 0) {
        volatile unsigned spins = 0;
        for (;;)
            spins = spins + 1;
    }
    if (size >= 5 && std::memcmp(data, "swell", 5) == 0) {
        // Filled by one memset, so that even an unoptimised build holds it within a moment.
        const std::size_t bytes = std::size_t(300) << 20;
        std::unique_ptr<char[]> block(new char[bytes]);
        std::memset(block.get(), 1, bytes);
        volatile char sink = block[bytes / 2];
        (void)sink;
    }
    return 0;
}
