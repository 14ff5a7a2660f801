// A fuzz harness with undefined behaviour on purpose, built as the fuzz build builds every
// harness: an input starting with 'i' overflows a signed int, one starting with 'f' converts
// an out-of-range float to int (the kind of fault the text layout had).
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    volatile int sink = 0;
    if (data[0] == 'i') {
        volatile int largest = INT_MAX;
        sink = largest + data[1];
    } else if (data[0] == 'f') {
        volatile float huge = 1e20f * data[1];
        sink = static_cast<int>(huge);
    }
    (void)sink;
    return 0;
}
