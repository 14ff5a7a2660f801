// Runs a fuzz harness without libFuzzer: every file named on the command line, or found below
// a folder named there, is passed to the harness once, in name order. The test build links
// each harness with this main and runs it over its corpus, so the harnesses compile with any
// compiler and their corpora stay regression tests. A crash or a sanitizer report fails the
// run; a corpus with no file fails it too. So does an input that hangs or swells, as under
// scripts/fuzz: each input must end within VY_REPLAY_SECONDS (60 by default) and leave the
// program's peak resident memory below VY_REPLAY_MEGABYTES (1024 by default; the sanitizers'
// own memory counts too, so the cap is above the fuzzer's 512 MB).
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Harnesses that start something once define it, as libFuzzer allows.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The input running, for the alarm's message (written with write(), which a handler may call).
char running[4096];
long secondsPerInput = 60;

long setting(const char* name, long fallback) {
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? value : fallback;
}

void onAlarm(int) {
    const char head[] = "replay: ";
    const char tail[] = " ran past its time limit (VY_REPLAY_SECONDS)\n";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, running, std::strlen(running));
    (void)!write(2, tail, sizeof tail - 1);
    _exit(1);
}

// The program's peak resident memory so far, in megabytes.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    secondsPerInput = setting("VY_REPLAY_SECONDS", 60);
    const long megabytes = setting("VY_REPLAY_MEGABYTES", 1024);
    std::signal(SIGALRM, onAlarm);
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; i++) {
        std::error_code error;
        const std::filesystem::path named(argv[i]);
        if (std::filesystem::is_directory(named, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(named, error))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            std::fprintf(stderr, "replay: '%s' is neither a file nor a folder\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no input to run\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.eof() && file.fail()) {
            std::fprintf(stderr, "replay: cannot read '%s'\n", path.c_str());
            return 1;
        }
        // A block of exactly the input's size, so that the sanitizers see a read past its end.
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::snprintf(running, sizeof running, "%s", path.c_str());
        alarm(static_cast<unsigned>(secondsPerInput));
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
        alarm(0);
        if (peakMegabytes() > megabytes) {
            std::fprintf(stderr, "replay: %s took the program to %ld MB, past its cap of %ld (VY_REPLAY_MEGABYTES)\n",
                         path.c_str(), peakMegabytes(), megabytes);
            return 1;
        }
    }
    std::fprintf(stderr, "replay: %zu inputs, no fault\n", inputs.size());
    return 0;
}
