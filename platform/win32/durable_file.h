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

// The temporary this process writes a replacement of `target` to: its name
// followed by ".tmp" and the process id, beside it.
std::string TemporaryFor(const std::string& target);

// Removes the temporaries of `target` (exactly its name followed by ".tmp"
// and a process id, regular files beside it) whose process no longer runs:
// a writer killed before its rename leaves its temporary behind. Those of
// running processes, this one included, are left alone.
void RemoveDeadWritersTemporaries(const std::string& target);
// The same for every target in `folder` whose name is `stem` (whole) or
// starts with it (not whole).
void RemoveDeadWritersTemporaries(const std::string& folder, const std::string& stem, bool whole);

// Opens a host path with open(2) flags, but only when it is a regular file
// (or, with O_CREAT, does not exist yet): a folder, a named pipe or a device
// in place of a data file is refused at once, never waited on, with one line
// on standard error; -1 with errno EACCES then, as Windows answers for a
// folder. The descriptor is close-on-exec and blocking.
int OpenRegularFile(const std::string& host, int oflags, int mode = 0666);

}  // namespace win32
