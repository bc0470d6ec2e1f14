// Windows-style path resolution over the host file system.
//
// Data paths are written as on Windows: backslashes or slashes, any letter
// case, and sometimes a drive root. ResolvePath turns them into host paths so
// that a data folder copied from a Windows disk works unchanged.
#pragma once

#include <string>

namespace win32 {

// Returns the host path for a Windows-style path:
// - "\" and "/" both separate; "." and ".." fold lexically;
// - every component that does not exist as spelled is matched without regard
//   to case, in the game's code page (win32::SetCodePage), against its
//   folder's listing (listings are cached and rescanned on a miss); names on
//   disk are read as UTF-8 when they convert to the code page, else as raw
//   code-page bytes; a name found nowhere keeps its spelling, so new files
//   are created as written, in UTF-8 when it has bytes from 0x80;
// - a drive root "X:\" maps to the folder configured for that letter
//   (SetDriveRoot, else the key X of the section [DRIVES] of "config.ini"
//   beside the executable). An unmapped letter yields the empty text, which
//   opens nothing.
// The empty text is also the answer for a null path.
std::string ResolvePath(const char* path);

// Maps a drive letter to a host folder; null or "" removes the mapping, so
// the configuration file is asked again.
void SetDriveRoot(char letter, const char* folder);

// Selects the game's code page, which names in game paths are spelled in
// (the same as win32::SetCodePage).
void SetPathCodePage(unsigned codePage);

// Drops every cached folder listing.
void ForgetPathCache();

}  // namespace win32
