// Keeps the GL driver libraries loaded until the process ends: unloaded
// early, the memory they keep for the process's lifetime would look leaked
// to the leak checker.
#include <dlfcn.h>

namespace {
struct PinDriver {
  PinDriver() {
    const char* const libraries[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* name : libraries) dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
} pin;
}  // namespace
