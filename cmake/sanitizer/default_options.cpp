// Built into every program of the sanitizer configuration, so that a test
// run directly behaves as one run by the test command.
//
// intercept_tls_get_addr=0: the GCC 12 address sanitizer takes a dynamic
// thread-local block that a graphics driver allocates at a page offset of 16
// for the header of a C library older than ours, reads the two words before
// it as a range, and its leak checker then faults while scanning that range
// at exit ("Tracer caught signal 11"), whatever the program did. Where the
// block lands depends on every allocation before it, so the fault comes and
// goes with unrelated changes. Without the interceptor such blocks are not
// scanned; the drivers' leaks are suppressed anyway.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
