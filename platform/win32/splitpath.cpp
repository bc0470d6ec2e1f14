#include "platform/win32/splitpath.h"

#include <cstring>
#include <string>

namespace {
// Copies length bytes of text into out, cut to size - 1 and terminated.
void CopyPart(char* out, unsigned size, const char* text, size_t length) {
  if (!out) return;
  if (length > size - 1) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (!path) path = "";
  size_t driveLength = 0;
  if (path[0] != '\0' && path[1] == ':') driveLength = 2;
  CopyPart(drive, _MAX_DRIVE, path, driveLength);
  const char* rest = path + driveLength;

  const char* name = rest;
  for (const char* p = rest; *p; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  CopyPart(dir, _MAX_DIR, rest, static_cast<size_t>(name - rest));

  const char* dot = std::strrchr(name, '.');
  const char* end = name + std::strlen(name);
  if (!dot) dot = end;
  CopyPart(fname, _MAX_FNAME, name, static_cast<size_t>(dot - name));
  CopyPart(ext, _MAX_EXT, dot, static_cast<size_t>(end - dot));
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  if (!path) return;
  std::string out;
  if (drive && *drive) {
    out += drive[0];
    out += ':';
  }
  if (dir && *dir) {
    out += dir;
    if (!IsSeparator(out.back())) out += '\\';
  }
  if (fname) out += fname;
  if (ext && *ext) {
    if (*ext != '.') out += '.';
    out += ext;
  }
  CopyPart(path, _MAX_PATH, out.data(), out.size());
}
