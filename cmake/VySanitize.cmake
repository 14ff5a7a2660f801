# Sanitizer flags of the test build (VY_SANITIZE) and of the fuzz build (VY_BUILD_FUZZ).
# Both stop at the first report, undefined behaviour included: a run that only printed it
# would still end with success, and nobody reads the log of a run that passed.
# GCC leaves a float converted to an integer it cannot hold out of "undefined" (clang keeps it
# in): it is named, since scripts and data files give numbers such as 1e30, infinities and NaN.
set(VY_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
set(VY_SANITIZE_LINK_FLAGS -fsanitize=address,undefined,float-cast-overflow)
# The test build starts each test in a process of its own, two thousand a run, so its programs
# are linked to start fast. Position-dependent: a position-independent program has the loader
# relocate every sanitizer record at each start (2.6 million relocations, 70 MB of data written,
# in a test program of 170 MB), where a position-dependent one maps them untouched. And only
# with the shared libraries it calls: the video encoder of the tests' support library brings
# FFmpeg's hundred libraries with it, needed only by the programs that encode clips.
set(VY_SANITIZE_PROGRAM_LINK_FLAGS -no-pie -Wl,--as-needed)
# The thread build (VY_SANITIZE_THREAD): ThreadSanitizer over the programs that run more than
# one thread (scripts/test builds and runs only those). Its runtime cannot share a program with
# AddressSanitizer's, hence a build folder of its own.
set(VY_SANITIZE_THREAD_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# The fuzz build (clang) adds libFuzzer's coverage to everything; each harness links
# -fsanitize=fuzzer itself.
set(VY_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)

# vy_sanitizer_defaults(): every program of the sanitizer builds carries the runtime defaults of
# cmake/VySanitizerDefaults.c: an object library, whose object goes into every program itself
# (from an archive it would never be taken, the runtime's own weak default being found first).
function(vy_sanitizer_defaults)
  add_library(vy_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/VySanitizerDefaults.c)
  link_libraries(vy_sanitizer_defaults)
endfunction()
