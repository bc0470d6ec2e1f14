// Platform-internal: the profile-string reader's own counters, for tests.
#pragma once

#include <cstdint>

namespace win32 {
// How many times a profile file's bytes were parsed into an index in this
// process: once for each new content a read meets, never once a lookup.
uint64_t ProfileParseCount();
}  // namespace win32
