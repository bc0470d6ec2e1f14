// Taking a path apart and putting it together with the Windows C library's
// rules: a drive "X:" (empty for Linux paths), the folder up to the last '\'
// or '/', the name, and the extension with its dot.
#pragma once

constexpr unsigned _MAX_PATH = 260;
constexpr unsigned _MAX_DRIVE = 3;
constexpr unsigned _MAX_DIR = 256;
constexpr unsigned _MAX_FNAME = 256;
constexpr unsigned _MAX_EXT = 256;

// Each output may be null; a part longer than its buffer (the sizes above) is
// cut to fit.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// Joins the parts (any may be null): a drive gets its ':', a folder without a
// final separator gets '\', an extension without a dot gets one. The result is
// cut to _MAX_PATH - 1 characters.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
