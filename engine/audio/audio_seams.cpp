#include "engine/audio/audio_seams.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/base/config.h"
#include "engine/base/log.h"

namespace audio {
namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<OptionReader> g_options{nullptr};
}  // namespace

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (LogSink sink = g_sink.load()) sink(line);
  else LogMessage("%s", line);
}

void SetOptionReader(OptionReader reader) { g_options.store(reader); }

const char* GetOption(const char* key) {
  if (OptionReader reader = g_options.load()) return reader(key);
  thread_local std::string value;
  if (!GetCoreConfig()->GetOption(key, value)) return nullptr;
  return value.c_str();
}
}  // namespace audio

namespace audio {
namespace {
CFileManager* g_files = nullptr;
SoundNotifyFn g_notify;
ScriptHandleFn g_rootScript;
DoStringFn g_doString;
ListenerFrameFn g_listener;
SpritePointFn g_spritePoint;
GameTimeFn g_gameTime;
SceneSoundNameFn g_sceneSoundName;
}  // namespace

void SetFileManager(CFileManager* files) { g_files = files; }
CFileManager* GetFileManager() { return g_files; }

void SetSoundNotifyHandler(SoundNotifyFn handler) { g_notify = std::move(handler); }
void SoundNotifyScript(int32_t script, const char* name, bool looped, bool ended, uint8_t category) {
  if (g_notify) g_notify(script, name, looped, ended, category);
}

void SetRootInterfaceScriptSource(ScriptHandleFn source) { g_rootScript = std::move(source); }
int32_t GetRootInterfaceScript() { return g_rootScript ? g_rootScript() : -1; }

void SetDoStringHandler(DoStringFn handler) { g_doString = std::move(handler); }
void DoScriptString(const char* text) {
  if (g_doString) g_doString(text);
}

void SetListenerFrameSource(ListenerFrameFn source) { g_listener = std::move(source); }
bool GetListenerFrame(float position[3], float front[3]) { return g_listener && g_listener(position, front); }

void SetSpritePointSource(SpritePointFn source) { g_spritePoint = std::move(source); }
CSM3DParams* FindSpritePointParams(const char* item, const char* state) {
  return g_spritePoint ? g_spritePoint(item, state) : nullptr;
}

void SetSceneSoundNameRecorder(SceneSoundNameFn recorder) { g_sceneSoundName = std::move(recorder); }
void RecordSceneSoundName(const char* name) {
  if (g_sceneSoundName) g_sceneSoundName(name);
}

void SetGameTimeSource(GameTimeFn source) { g_gameTime = std::move(source); }
uint32_t GetGameTimeMs() { return g_gameTime ? g_gameTime() : 0; }
}  // namespace audio
