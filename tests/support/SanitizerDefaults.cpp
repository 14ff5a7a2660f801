// Default options of the sanitizer runtime in every test program (the environment's
// ASAN_OPTIONS add to them and override them).
//
// intercept_tls_get_addr=0: the runtime follows the dynamic thread-local blocks of loaded
// libraries by guessing how the C library lays them out, and a wrong guess (a block "found" at
// a small address) crashes the leak check at exit after every test passed. Test programs that
// load the GL driver met it, depending on where the heap's first blocks fell; without the
// interception the leak check only leaves those blocks out of its roots.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
