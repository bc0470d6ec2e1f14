// A host of the audio module for tests: each service is a member that the
// test fills; an empty one gives the default answer.
#pragma once

#include <functional>

#include "engine/audio/audio_seams.h"

namespace audiotest {

class CTestAudioHost : public CAudioHost {
 public:
  std::function<void(const char*)> log;
  std::function<const char*(const char*)> option;
  CFileManager* files = nullptr;
  std::function<void(int32_t, const char*, bool, bool, uint8_t)> notify;
  std::function<int32_t()> rootScript;
  std::function<void(const char*)> doString;
  std::function<bool(float*, float*)> listener;
  std::function<CSM3DParams*(const char*, const char*)> spritePoint;
  std::function<void(const char*)> sceneSoundName;
  std::function<uint32_t()> gameTime;

  void Log(const char* line) override { log ? log(line) : CAudioHost::Log(line); }
  const char* GetOption(const char* key) override { return option ? option(key) : CAudioHost::GetOption(key); }
  CFileManager* GetFileManager() override { return files; }
  void SoundNotify(int32_t script, const char* name, bool looped, bool ended, uint8_t category) override {
    if (notify) notify(script, name, looped, ended, category);
  }
  int32_t GetRootInterfaceScript() override { return rootScript ? rootScript() : -1; }
  void DoScriptString(const char* text) override {
    if (doString) doString(text);
  }
  bool GetListenerFrame(float position[3], float front[3]) override {
    return listener && listener(position, front);
  }
  CSM3DParams* FindSpritePointParams(const char* item, const char* state) override {
    return spritePoint ? spritePoint(item, state) : nullptr;
  }
  void RecordSceneSoundName(const char* name) override {
    if (sceneSoundName) sceneSoundName(name);
  }
  uint32_t GetGameTimeMs() override { return gameTime ? gameTime() : 0; }
};

// A test host installed for the object's lifetime.
class ScopedAudioHost : public CTestAudioHost {
 public:
  ScopedAudioHost() { audio::SetHost(this); }
  ~ScopedAudioHost() override {
    if (audio::GetHost() == this) audio::SetHost(nullptr);
  }
  ScopedAudioHost(const ScopedAudioHost&) = delete;
  ScopedAudioHost& operator=(const ScopedAudioHost&) = delete;
};

}  // namespace audiotest
