# Sanitizer flags of the test build (VY_SANITIZE) and of the fuzz build (VY_BUILD_FUZZ).
# Both stop at the first report, undefined behaviour included: a run that only printed it
# would still end with success, and nobody reads the log of a run that passed.
set(VY_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(VY_SANITIZE_LINK_FLAGS -fsanitize=address,undefined)
# The fuzz build (clang) adds libFuzzer's coverage to everything; each harness links
# -fsanitize=fuzzer itself.
set(VY_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
