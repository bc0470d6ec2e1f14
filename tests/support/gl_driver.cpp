// Keeps the GL driver libraries loaded until the process ends: unloaded
// early, the memory they keep for the process's lifetime would look leaked
// to the leak checker. Linked into every test program that opens a GL window,
// it also checks, before the first test, that such a window and a sound
// device can be made.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/sdl_events.h"

namespace {
struct PinDriver {
  PinDriver() {
    const char* const libraries[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0",
                                     "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* name : libraries) dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
} glDriverPin;

// An OpenGL 3.3 core context in a hidden window, as the device asks for
// one; empty when made, else why not.
std::string WhyNoGlDriverContext() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no video driver: ") + SDL_GetError();
  std::string why;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("GL probe", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    why = std::string("no OpenGL window: ") + SDL_GetError();
  } else {
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) why = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return why;
}

// A sound output device as the mixer opens one; empty when made, else why
// not.
std::string WhyNoGlDriverSound() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio driver: ") + SDL_GetError();
  std::string why;
  SDL_AudioSpec want{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) why = std::string("no audio device: ") + SDL_GetError();
  if (device) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return why;
}

// The programs that draw with GL start a device, most of them the whole
// core, which also opens the sound output. They draw headless and play to
// no speaker unless told otherwise (SDL_VIDEODRIVER, SDL_AUDIODRIVER name
// other drivers). Where no GL context or no sound device can be made with
// the drivers in use, every test of the program is skipped with the reason,
// rather than failed.
class GlDriverCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string why = WhyNoGlDriverContext();
    if (!why.empty()) GTEST_SKIP() << "SDL_VIDEODRIVER=" << std::getenv("SDL_VIDEODRIVER") << ": " << why;
    const std::string whyNoSound = WhyNoGlDriverSound();
    if (!whyNoSound.empty())
      GTEST_SKIP() << "SDL_AUDIODRIVER=" << std::getenv("SDL_AUDIODRIVER") << ": " << whyNoSound;
  }
  // After the last test, SDL ends the threads it started (the sound
  // device's, the event watchers') as the program does at its end, so no
  // thread is still running while the leak checker stops the process.
  void TearDown() override { win32::EndSdl(); }
};
const ::testing::Environment* const glDriverEnvironment = ::testing::AddGlobalTestEnvironment(new GlDriverCheck);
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
