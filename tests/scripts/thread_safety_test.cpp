// clang's thread-safety analysis over the lock code: the annotated sources hold their
// annotations, and a touch of guarded data without its lock is an error of the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The sources that define the locks, take them, or touch the data they guard.
const char* const ANNOTATED_SOURCES[] = {
    "compat/win32/Win32Threads.cpp",
    "platform/base/KObjectListable.cpp",
    "platform/resources/KResource.cpp",
    "platform/sound/KSound.cpp",
    "platform/sound/KSoundSystem.cpp",
    "source/core/base/EProcessLocks.cpp",
    "source/core/services/VyConfiguration.cpp",
    "source/core/services/VyResource.cpp",
    "source/core/services/VyResourceManager.cpp",
    "source/core/services/VySound.cpp",
    "source/core/services/VyVideo.cpp",
    "source/save/VySaveGeneration.cpp",
    "source/save/VySaveWriter.cpp",
    "source/script/VyScriptRuntimeSounds.cpp",
};

// clang++ with the engine's include paths, the analysis on and every finding an error.
CommandResult analyse(const std::string& file) {
    // The @ makes clang++ read further arguments from the named file. With -fsyntax-only nothing
    // is compiled to disk, and -Werror turns a finding into a non-zero exit code, which is what
    // the callers test.
    return runCommand("clang++ @" + shellQuoted(VY_THREAD_SAFETY_INCLUDES) +
                      " -std=c++20 -fsyntax-only -Wthread-safety -Werror " + shellQuoted(file));
}

// A missing compiler fails the test instead of skipping it, so the analysis cannot silently go
// unrun. FAIL returns from the function it stands in and needs that function to return void.
void requireClang() {
    if (runCommand("clang++ --version").exitCode != 0)
        FAIL() << "clang++ is missing (scripts/install-deps installs it)";
}

// The parameter is a source path relative to VY_SOURCE_DIR. The fixture holds no state, so each
// source is analysed in a run of its own and reported as its own test.
class AnnotatedSource : public testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(AnnotatedSource, PassesTheAnalysis) {
    requireClang();
    CommandResult result = analyse(std::string(VY_SOURCE_DIR) + "/" + GetParam());
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(ThreadSafety, AnnotatedSource, testing::ValuesIn(ANNOTATED_SOURCES),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique, so the path is cut to its bare file name:
                             // "platform/sound/KSound.cpp" gives "KSound". Two listed sources with
                             // the same file name in different folders would clash.
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

// All the rows are joined into one source file and analysed once. Row i becomes line i + 1, and
// that line number ties each finding back to the row that caused it.
TEST(ThreadSafety, GuardedDataTouchedWithoutItsLockIsAnError) {
    requireClang();
    struct Line {
        const char* code;
        const char* finding;  // nullptr: none
    };
    // The rows share one translation unit, so order matters: an include or the Queue struct must
    // come before the rows that use it, and function names may not repeat. A row must also stay on
    // a single line, or every row after it would be matched against the wrong line number.
    const Line lines[] = {
        {"#include \"source/core/services/VyResourceManager.h\"", nullptr},
        {"void unlocked(VyResource* r) { r->referenceCount++; }",
         "writing variable 'referenceCount' requires holding critical section 'resourceLock' exclusively"},
        {"int read(VyResource* r) { return r->referenceCount; }",
         "reading variable 'referenceCount' requires holding critical section 'resourceLock'"},
        {"void walk(VyResourceManager* m) { (void)m->firstResource(); }",
         "calling function 'firstResource' requires holding critical section 'resourceLock' exclusively"},
        {"void locked(VyResource* r) { KSysLockAutoRelease guard(&resourceLock); r->referenceCount++; }", nullptr},
        {"void nested(VyResource* r) { KSysLockAutoRelease guard(&resourceLock); (void)r->listNext; }", nullptr},
        // The scoped lock lets go at the end of its scope; another lock does not guard the data.
        {"void after(VyResource* r) { { KSysLockAutoRelease guard(&resourceLock); } r->referenceCount = 0; }",
         "writing variable 'referenceCount' requires holding critical section 'resourceLock' exclusively"},
        {"void other(VyResource* r) { KSysLockAutoRelease guard(&fileAccessLock); r->referenceCount = 0; }",
         "writing variable 'referenceCount' requires holding critical section 'resourceLock' exclusively"},
        // A process lock entered by hand and never left.
        {"void kept() { EnterCriticalSection(&engineLock); }", "'engineLock' is still held at the end of function"},
        // A standard mutex known to the analysis: held by its scoped holder, let go by it.
        {"#include \"compat/base/AnnotatedMutex.h\"", nullptr},
        {"struct Queue { VyMutex lock; int items VY_GUARDED_BY(lock) = 0; };", nullptr},
        {"void push(Queue& q) { VyMutexLock held(q.lock); q.items++; }", nullptr},
        {"void pushLoose(Queue& q) { q.items++; }",
         "writing variable 'items' requires holding mutex 'q.lock' exclusively"},
        {"void letGo(Queue& q) { VyMutexLock held(q.lock); held.unlock(); q.items = 0; }",
         "writing variable 'items' requires holding mutex 'q.lock' exclusively"},
        {"void again(Queue& q) { VyMutexLock held(q.lock); held.unlock(); held.lock(); q.items = 0; }", nullptr},
    };
    std::string probe;
    for (const Line& line : lines)
        probe += std::string(line.code) + "\n";
    ScratchFolder scratch;
    scratch.writeFile("probe.cpp", probe);

    CommandResult result = analyse(scratch.at("probe.cpp"));
    EXPECT_NE(result.exitCode, 0) << result.output;
    int expected = 0;
    for (int i = 0; i < int(std::size(lines)); i++) {
        const std::string at = "probe.cpp:" + std::to_string(i + 1) + ":";
        const size_t found = result.output.find(at);
        // A row without a finding must not appear in the output at all, not even in a note
        // attached to another row's error.
        if (!lines[i].finding) {
            EXPECT_EQ(found, std::string::npos) << lines[i].code << "\n" << result.output;
            continue;
        }
        expected++;
        // Stops the test when the row was not reported, because the substr below needs a valid
        // position.
        ASSERT_NE(found, std::string::npos) << lines[i].code << "\n" << result.output;
        // Cuts out the first message for this row, up to the line break, so the expected text
        // cannot be satisfied by another row's message.
        const std::string message = result.output.substr(found, result.output.find('\n', found) - found);
        EXPECT_NE(message.find("error: "), std::string::npos) << message;
        EXPECT_NE(message.find(lines[i].finding), std::string::npos) << message;
    }
    // The rows above expect 8 findings, so clang must report "8 errors generated". The total
    // catches what the search by line cannot see, such as a second error on one row or an error
    // inside an included header.
    EXPECT_NE(result.output.find(std::to_string(expected) + " errors generated"), std::string::npos) << result.output;
}
