// The program entry: records the arguments for the platform layer and hands
// over to the engine's Windows-style entry, which never returns.
#include "engine/base/application.h"
#include "platform/win32/win32.h"

int main(int argc, char** argv) {
  win32::SetProcessArguments(argc, argv);
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
