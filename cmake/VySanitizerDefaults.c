/* Defaults of the sanitizer runtimes, built into every program of the sanitizer builds; options
 * given in the environment still override them.
 *
 * intercept_tls_get_addr=0: up to GCC 13 the runtime's interception of __tls_get_addr takes a
 * dynamic thread-local block for one with a pre-2.25 glibc header whenever the block happens to
 * start at that offset of a page, reads the two words before it as a range, and the leak check at
 * exit then dies in its tracer ("Tracer caught signal 11") after a test has passed. Which block
 * lands there depends on the heap, so it showed as tests failing at random.
 *
 * A program may give its own AddressSanitizer defaults, these included, by defining
 * vy_asan_program_options (fuzz/scene_events: a smaller quarantine). */
const char* vy_asan_program_options(void) __attribute__((weak));
const char* __asan_default_options(void);
const char* __asan_default_options(void) {
    if (vy_asan_program_options)
        return vy_asan_program_options();
    return "intercept_tls_get_addr=0";
}
