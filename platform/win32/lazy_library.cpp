#include "platform/win32/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace win32 {

bool LazyLibrary::Available() {
  std::call_once(opened_, [this] {
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      // The loader's reason names the library ("libx.so.1: cannot open ...").
      const char* why = dlerror();
      std::fprintf(stderr, "%s cannot work: %s%s\n", use_, why ? why : soname_, why ? "" : " is missing");
    }
  });
  return handle_ != nullptr;
}

void* LazyLibrary::Function(const char* name) {
  if (!Available()) return nullptr;
  void* function = dlsym(handle_, name);
  if (!function) std::fprintf(stderr, "%s has no function %s: %s cannot work\n", soname_, name, use_);
  return function;
}

}  // namespace win32
