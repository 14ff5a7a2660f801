// The log: lines "hh:mm:ss: text" into an 8,192-byte memory buffer (or a log file when
// one is set), optionally echoed to standard error; VY_LOG adds a sink for diagnostics.
#include "platform/system/KSystem.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

FILE* logFile = nullptr;
bool logEchoToStderr = false;

namespace {

std::mutex logLock;
char logBuffer[LOG_BUFFER_SIZE];
int logBufferUsed = 0;
char logTextBuffer[2048];
char logLineBuffer[2060];

// VY_LOG=stderr echoes every line to standard error; any other value names a file
// that every line is appended to.
bool vyLogChecked = false;
FILE* vyLogSink = nullptr;

void openDiagnosticSink() {
    vyLogChecked = true;
    const char* target = std::getenv("VY_LOG");
    if (!target || !*target)
        return;
    if (std::strcmp(target, "stderr") == 0)
        vyLogSink = stderr;
    else
        vyLogSink = std::fopen(target, "a");
}

}  // namespace

void logMessage(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock);

    va_list args;
    va_start(args, format);
    std::vsnprintf(logTextBuffer, sizeof(logTextBuffer), format, args);
    va_end(args);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int length = std::snprintf(logLineBuffer, sizeof(logLineBuffer), "%02d:%02d:%02d: %s\n", local.tm_hour,
                               local.tm_min, local.tm_sec, logTextBuffer);
    if (length < 0)
        return;
    if (length > static_cast<int>(sizeof(logLineBuffer)) - 1)
        length = static_cast<int>(sizeof(logLineBuffer)) - 1;

    if (logFile) {
        std::fwrite(logLineBuffer, 1, static_cast<size_t>(length), logFile);
        std::fflush(logFile);
    } else {
        int room = LOG_BUFFER_SIZE - logBufferUsed;
        int part = length < room ? length : room;
        if (part > 0) {
            std::memcpy(logBuffer + logBufferUsed, logLineBuffer, static_cast<size_t>(part));
            logBufferUsed += part;
        }
    }

    if (logEchoToStderr) {
        std::fwrite(logLineBuffer, 1, static_cast<size_t>(length), stderr);
        std::fflush(stderr);
    }

    if (!vyLogChecked)
        openDiagnosticSink();
    if (vyLogSink && !(vyLogSink == stderr && logEchoToStderr)) {
        std::fwrite(logLineBuffer, 1, static_cast<size_t>(length), vyLogSink);
        std::fflush(vyLogSink);
    }
}

const char* getLogBuffer(int* used) {
    std::lock_guard<std::mutex> guard(logLock);
    if (used)
        *used = logBufferUsed;
    return logBuffer;
}

void clearLogBuffer() {
    std::lock_guard<std::mutex> guard(logLock);
    logBufferUsed = 0;
    std::memset(logBuffer, 0, sizeof(logBuffer));
}
