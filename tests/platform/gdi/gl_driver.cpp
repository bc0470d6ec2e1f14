// The OpenGL driver behind the window tests keeps memory for the whole
// process: keep its libraries loaded to the end, and do not count what its
// own threads still hold at exit as ours.
#include <dlfcn.h>

#include <initializer_list>

namespace {
struct KeepDriverLoaded {
  KeepDriverLoaded() {
    for (const char* name : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
} keep;
}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n";
}
