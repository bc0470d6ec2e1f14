// The program entry and the run function. The game hands the engine three
// plain functions (start, end, error) through a static CApplicationRegistration
// object; the entry splits the command line and calls CApplication::Run, which
// calls the start callback, runs the scheduler until no task is left, calls
// the end callback and ends the process.
#pragma once

#include "engine/base/callback.h"
#include "platform/win32/win32.h"

#include <cstdint>
#include <exception>
#include <string>

class CApplication;
using CApplicationCallback = CCallback<CApplication&>;
using CApplicationFunctionCallback = CFunctionCallback<CApplication&>;
using CErrorCallback = CCallback<const std::exception&>;
using CErrorFunctionCallback = CFunctionCallback<const std::exception&>;

// The exit status of a run ended by an exception.
inline constexpr int32_t kErrorExitCode = 1;

// The size of the argument table; further arguments are dropped.
inline constexpr int32_t kMaxArguments = 256;

class CApplication {
 public:
  // Stores the argument table, then start callback, task loop, end callback;
  // a standard exception goes to the error callback instead. Exits with 0,
  // or with kErrorExitCode after the error callback.
  [[noreturn]] void Run(int32_t count, char** table);
  // Calls the end callback when there is one, then ends the process.
  [[noreturn]] void ExitApplication(int32_t code);

  // The arguments stored by Run (argument 0 is the program path).
  int32_t GetArgCount() const;
  // The index of the first argument equal to text (exact bytes), or -1.
  int32_t FindArg(const std::string& text) const;
  // The argument, or "" for an index out of range.
  std::string GetArg(int32_t index) const;
  // The environment variable, or "" when it is not set.
  std::string GetEnvValue(const std::string& name) const;
};

// The application the entry runs (a default one before Run), for modules that
// end the program: the window's pump and the core's quit key.
CApplication& GetApplication();

void SetStartCallback(const CCallbackHolder<CApplication&>& callback);
void SetEndCallback(const CCallbackHolder<CApplication&>& callback);
void SetErrorCallback(const CCallbackHolder<const std::exception&>& callback);
const CCallbackHolder<CApplication&>& GetStartCallback();
const CCallbackHolder<CApplication&>& GetEndCallback();
const CCallbackHolder<const std::exception&>& GetErrorCallback();

// The game's static registration object: constructed during static
// initialisation, it installs its functions (any may be null) as the start,
// end and error callbacks, in that order.
class CApplicationRegistration {
 public:
  using AppFunction = int32_t (*)(CApplication&);
  using ErrorFunction = int32_t (*)(const std::exception&);
  CApplicationRegistration(AppFunction start, AppFunction end, ErrorFunction error);
};

// Splits a command line into at most capacity arguments: blanks and tabs
// separate, a double quote groups up to the next one (or the end), quotes
// inside an unquoted word are dropped; there is no escape. The texts go into
// buffer, which must hold strlen(line) + 1 bytes; returns the count.
int32_t SplitCommandLine(const char* line, char* buffer, char** table, int32_t capacity);

// What Windows passed to the entry, kept for the window.
HINSTANCE GetAppInstance();
int GetAppShowCommand();

// The entry: splits GetCommandLineA() and runs the application. Never returns.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
