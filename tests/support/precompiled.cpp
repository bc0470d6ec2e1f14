// Owner of the precompiled header every test executable shares (see
// orvex_test in cmake/Orvex.cmake); it has no code of its own.
