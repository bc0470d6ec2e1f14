#include "engine/scriptapi/api_support.h"

#include "engine/core/core.h"

#include <cctype>
#include <cstring>

namespace scriptapi {

CCore* Core() { return GetCoreInstance(); }

bool IsContainedName(const char* name) {
  if (!name || !*name) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  // Components are separated by either slash.
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return true;
}

}  // namespace scriptapi
