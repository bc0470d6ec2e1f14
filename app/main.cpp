// The program entry: records the arguments for the platform layer, installs
// the script API for every script state the core opens, and hands over to
// the engine's Windows-style entry, which never returns.
#include "engine/base/application.h"
#include "engine/scriptapi/script_api.h"
#include "platform/win32/win32.h"

int main(int argc, char** argv) {
  win32::SetProcessArguments(argc, argv);
  InstallScriptApi();
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
