// Seams of the audio module towards the engine log and the configuration, so
// that tests can watch the lines and set the options: without a sink of their
// own the lines go to LogMessage, and options come from the core's
// configuration.
//
// The sound objects and managers also reach services that live above the
// audio module (the file manager of the core, the script manager, the current
// scene, the root interface, the game time). Each is a settable callback that
// the core connects when it starts; until then a neutral answer is given.
#pragma once

#include <cstdint>
#include <functional>

class CFileManager;
struct CSM3DParams;

namespace audio {
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
// Formats printf-style and hands the line to the sink, or to the engine log.
void Log(const char* format, ...);

// Reads a value of the section OPTION of the configuration; null when absent
// or empty. The text stays valid until the next call.
using OptionReader = const char* (*)(const char* key);
void SetOptionReader(OptionReader reader);
const char* GetOption(const char* key);

// The core's file manager, through which every sound file is read; null until
// the core sets it (every open then fails).
void SetFileManager(CFileManager* files);
CFileManager* GetFileManager();

// A script's SoundNotify: handle, sound name, looped, ended, category.
using SoundNotifyFn = std::function<void(int32_t script, const char* name, bool looped, bool ended, uint8_t category)>;
void SetSoundNotifyHandler(SoundNotifyFn handler);
void SoundNotifyScript(int32_t script, const char* name, bool looped, bool ended, uint8_t category);

// The script handle of the core's root interface; -1 when there is none.
using ScriptHandleFn = std::function<int32_t()>;
void SetRootInterfaceScriptSource(ScriptHandleFn source);
int32_t GetRootInterfaceScript();

// Runs a text in the global script state.
using DoStringFn = std::function<void(const char* text)>;
void SetDoStringHandler(DoStringFn handler);
void DoScriptString(const char* text);

// The viewing frame of the current scene when it has its panorama view: its
// position and its +Z axis in world coordinates. False when there is no such
// scene.
using ListenerFrameFn = std::function<bool(float position[3], float front[3])>;
void SetListenerFrameSource(ListenerFrameFn source);
bool GetListenerFrame(float position[3], float front[3]);

// The 3D parameters of the sound entity that a state of a sprite item of the
// current scene carries; null when there is no scene, item, state or entity.
using SpritePointFn = std::function<CSM3DParams*(const char* item, const char* state)>;
void SetSpritePointSource(SpritePointFn source);
CSM3DParams* FindSpritePointParams(const char* item, const char* state);

// Records a sound name in the current scene's table of sound names; nothing
// when there is no current scene.
using SceneSoundNameFn = std::function<void(const char* name)>;
void SetSceneSoundNameRecorder(SceneSoundNameFn recorder);
void RecordSceneSoundName(const char* name);

// The core's game time in milliseconds; 0 until the core connects it.
using GameTimeFn = std::function<uint32_t()>;
void SetGameTimeSource(GameTimeFn source);
uint32_t GetGameTimeMs();
}  // namespace audio
