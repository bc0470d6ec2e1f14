#include "engine/base/application.h"

#include "engine/base/task.h"
#include "platform/win32/sdl_events.h"
#include "platform/winmm/winmm.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// constexpr-constructed: the game's registration object may run before any
// dynamic initialiser of this file.
CCallbackHolder<CApplication&> g_startCallback;
CCallbackHolder<CApplication&> g_endCallback;
CCallbackHolder<const std::exception&> g_errorCallback;

int32_t g_argCount = 0;
char** g_argTable = nullptr;

HINSTANCE g_instance = nullptr;
HINSTANCE g_previousInstance = nullptr;
LPSTR g_entryCommandLine = nullptr;
int g_showCommand = 0;

CApplication g_defaultApplication;
CApplication* g_application = &g_defaultApplication;

// One buffer holds every argument text; released at process exit.
std::unique_ptr<char[]> g_argBuffer;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program ends with no thread of its own left running: the end callback
// has deleted the core (sound worker, movie reader); what remains are the
// timer thread and SDL's (sound output, GL driver). A sanitizer's exit
// checks then walk the main thread alone.
[[noreturn]] void EndProgram(int32_t code) {
  winmm::EndTimers();
  win32::EndSdl();
  std::exit(code);
}
}  // namespace

int32_t SplitCommandLine(const char* line, char* buffer, char** table, int32_t capacity) {
  if (!line || !buffer || !table) return 0;
  const char* p = line;
  char* out = buffer;
  int32_t count = 0;
  while (IsBlank(*p)) ++p;
  while (*p != '\0' && count < capacity) {
    char* arg = out;
    if (*p == '"') {
      ++p;
      while (*p != '\0' && *p != '"') *out++ = *p++;
      if (*p == '"') {
        ++p;
        while (IsBlank(*p)) ++p;
      }
    } else {
      while (*p != '\0' && !IsBlank(*p)) {
        if (*p != '"') *out++ = *p;
        ++p;
      }
      while (IsBlank(*p)) ++p;
    }
    *out++ = '\0';
    table[count++] = arg;
  }
  return count;
}

void CApplication::Run(int32_t count, char** table) {
  g_application = this;
  g_argCount = count < 0 ? 0 : count;
  g_argTable = table;
  try {
    g_startCallback.Call(*this);
    RunTaskLoop();
    g_endCallback.Call(*this);
  } catch (const std::exception& error) {
    g_errorCallback.Call(error);
    // The program did not end as it should: whoever started it can tell.
    EndProgram(kErrorExitCode);
  }
  EndProgram(0);
}

void CApplication::ExitApplication(int32_t code) {
  g_endCallback.Call(*this);
  EndProgram(code);
}

int32_t CApplication::GetArgCount() const { return g_argCount; }

int32_t CApplication::FindArg(const std::string& text) const {
  for (int32_t i = 0; i < g_argCount; ++i) {
    if (g_argTable[i] && text == g_argTable[i]) return i;
  }
  return -1;
}

std::string CApplication::GetArg(int32_t index) const {
  if (index < 0 || index >= g_argCount || !g_argTable[index]) return std::string();
  return g_argTable[index];
}

std::string CApplication::GetEnvValue(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

CApplication& GetApplication() { return *g_application; }

void SetStartCallback(const CCallbackHolder<CApplication&>& callback) { g_startCallback = callback; }
void SetEndCallback(const CCallbackHolder<CApplication&>& callback) { g_endCallback = callback; }
void SetErrorCallback(const CCallbackHolder<const std::exception&>& callback) { g_errorCallback = callback; }
const CCallbackHolder<CApplication&>& GetStartCallback() { return g_startCallback; }
const CCallbackHolder<CApplication&>& GetEndCallback() { return g_endCallback; }
const CCallbackHolder<const std::exception&>& GetErrorCallback() { return g_errorCallback; }

CApplicationRegistration::CApplicationRegistration(AppFunction start, AppFunction end, ErrorFunction error) {
  CCallbackHolder<CApplication&> startHolder;
  CCallbackHolder<CApplication&> endHolder;
  CCallbackHolder<const std::exception&> errorHolder;
  if (start) startHolder = CApplicationFunctionCallback(start);
  if (end) endHolder = CApplicationFunctionCallback(end);
  if (error) errorHolder = CErrorFunctionCallback(error);
  SetStartCallback(startHolder);
  SetEndCallback(endHolder);
  SetErrorCallback(errorHolder);
}

HINSTANCE GetAppInstance() { return g_instance; }
int GetAppShowCommand() { return g_showCommand; }

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  g_instance = instance;
  g_previousInstance = previous;
  g_entryCommandLine = commandLine;
  g_showCommand = showCommand;

  const char* line = GetCommandLineA();
  if (!line) line = "";
  g_argBuffer = std::make_unique<char[]>(std::strlen(line) + 1);
  char* table[kMaxArguments] = {};
  const int32_t count = SplitCommandLine(line, g_argBuffer.get(), table, kMaxArguments);
  CApplication application;
  application.Run(count, table);
}
