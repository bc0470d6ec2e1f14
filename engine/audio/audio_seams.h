// What the audio module needs of the engine above it, in one host that the
// core implements and installs when it starts: the log and the
// configuration, the core's file manager through which every sound file is
// read, the script manager (notifications, the root interface's script,
// texts run in the global state), the current scene (the listener's frame,
// the sound points of its sprite items, its table of sound names) and the
// game time.
//
// Until a host is installed the default one answers: lines go to LogMessage,
// options come from the core's configuration, and every other service is
// absent (no file opens, no notification, no scene, time 0). Tests install
// their own host.
#pragma once

#include <cstdint>

class CFileManager;
struct CSM3DParams;

class CAudioHost {
 public:
  virtual ~CAudioHost();

  // One finished log line.
  virtual void Log(const char* line);
  // A value of the section OPTION of the configuration; null when absent or
  // empty. The text stays valid until the next call on the same thread.
  virtual const char* GetOption(const char* key);
  virtual CFileManager* GetFileManager() { return nullptr; }
  // A script's SoundNotify: handle, sound name, looped, ended, category.
  virtual void SoundNotify(int32_t /*script*/, const char* /*name*/, bool /*looped*/, bool /*ended*/,
                           uint8_t /*category*/) {}
  // The script handle of the root interface; -1 when there is none.
  virtual int32_t GetRootInterfaceScript() { return -1; }
  // Runs a text in the global script state.
  virtual void DoScriptString(const char* /*text*/) {}
  // The viewing frame of the current scene when it has its panorama view:
  // its position and its +Z axis in world coordinates. False without such a
  // scene.
  virtual bool GetListenerFrame(float /*position*/[3], float /*front*/[3]) { return false; }
  // The 3D parameters of the sound entity that a state of a sprite item of
  // the current scene carries; null without scene, item, state or entity.
  virtual CSM3DParams* FindSpritePointParams(const char* /*item*/, const char* /*state*/) { return nullptr; }
  // Records a sound name in the current scene's table of sound names.
  virtual void RecordSceneSoundName(const char* /*name*/) {}
  // The core's game time in milliseconds.
  virtual uint32_t GetGameTimeMs() { return 0; }
};

namespace audio {
// The installed host (not owned), or the default one; never null.
CAudioHost* GetHost();
// Installs a host; null puts the default back.
void SetHost(CAudioHost* host);

// The module's own shorthands for the host's services.
// Formats printf-style and hands the line to the host.
void Log(const char* format, ...);
inline const char* GetOption(const char* key) { return GetHost()->GetOption(key); }
inline CFileManager* GetFileManager() { return GetHost()->GetFileManager(); }
inline void SoundNotifyScript(int32_t script, const char* name, bool looped, bool ended, uint8_t category) {
  GetHost()->SoundNotify(script, name, looped, ended, category);
}
inline int32_t GetRootInterfaceScript() { return GetHost()->GetRootInterfaceScript(); }
inline void DoScriptString(const char* text) { GetHost()->DoScriptString(text); }
inline bool GetListenerFrame(float position[3], float front[3]) {
  return GetHost()->GetListenerFrame(position, front);
}
inline CSM3DParams* FindSpritePointParams(const char* item, const char* state) {
  return GetHost()->FindSpritePointParams(item, state);
}
inline void RecordSceneSoundName(const char* name) { GetHost()->RecordSceneSoundName(name); }
inline uint32_t GetGameTimeMs() { return GetHost()->GetGameTimeMs(); }
}  // namespace audio
