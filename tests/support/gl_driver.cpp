// Keeps the GL driver libraries loaded until the process ends: unloaded
// early, the memory they keep for the process's lifetime would look leaked
// to the leak checker. Linked into every test program that opens a GL window.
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

// What the driver's own threads still hold at exit depends on timing; such
// reports name only driver libraries and are not ours to mend.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libfontconfig.so\n";  // loses a few bytes once while parsing its configuration
}
