// Replacing a file so that a power loss leaves the old contents or the new
// ones, never an empty or half-written file.
#pragma once

#include <string>

namespace win32 {

// `temporary` is a complete file written beside `target` (host paths, same
// folder). Flushes it to disk, renames it over the target, then flushes the
// folder so the rename itself is kept. On failure the temporary is removed,
// the target is left as it was, and false comes back.
bool ReplaceFileDurably(const std::string& temporary, const std::string& target);

}  // namespace win32
