// Ambiances.
#include "engine/audio/ambiance.h"

#include <algorithm>

#include "engine/audio/sound.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/audio/audio_seams.h"
#include "engine/base/byte_order.h"
#include "engine/files/file_manager.h"
#include "platform/win32/win32.h"

std::map<std::string, std::vector<CAmbiance*>>& AmbientSoundOwners() {
  static std::map<std::string, std::vector<CAmbiance*>> owners;
  return owners;
}

CAmbiance::~CAmbiance() {
  // An ambiance deleted without its stop leaves no stale owner behind: a new
  // ambiance at the same address would otherwise pass for it.
  auto& owners = AmbientSoundOwners();
  for (auto it = owners.begin(); it != owners.end();) {
    auto& stack = it->second;
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    it = stack.empty() ? owners.erase(it) : std::next(it);
  }
}

bool CAmbiance::Read(int32_t handle) {
  m_sounds.clear();
  CFileManager* files = audio::GetFileManager();
  if (!files) return true;
  bool ended = false;
  auto readInt = [&](int32_t* value) {
    uint8_t bytes[4] = {};
    if (files->ReadFileData(handle, bytes, 4) != 4) ended = true;
    *value = static_cast<int32_t>(LoadLe32(bytes));
  };
  int32_t count = 0;
  readInt(&count);
  // A damaged count stops at the end of the file.
  for (int32_t i = 0; i < count && !ended; ++i) {
    AmbientSound sound;
    int32_t length = 0;
    readInt(&length);
    if (length >= 1 && !ended) {
      std::string name(static_cast<size_t>(std::min<int32_t>(length, 65535)), '\0');
      const int32_t got = files->ReadFileData(handle, name.data(), static_cast<int32_t>(name.size()));
      if (got < static_cast<int32_t>(name.size())) ended = true;
      name.resize(got > 0 ? static_cast<size_t>(got) : 0);
      // The rest of an overlong name is skipped, to stay in step with the file.
      for (int32_t skip = length - static_cast<int32_t>(name.size()); skip > 0 && !ended; --skip) {
        uint8_t b;
        if (files->ReadFileData(handle, &b, 1) != 1) ended = true;
      }
      name.resize(std::min(name.find('\0'), name.size()));
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      sound.name = name;
    }
    readInt(&sound.volume);
    readInt(&sound.pan);
    readInt(&sound.pitch);
    readInt(&sound.probability);
    readInt(&sound.period);
    if (ended) break;
    m_sounds[i] = sound;
  }
  return true;
}

bool CAmbiance::OnTop(const std::string& name) const {
  const auto& owners = AmbientSoundOwners();
  auto it = owners.find(name);
  return it != owners.end() && !it->second.empty() && it->second.back() == this;
}

void CAmbiance::Start(CSoundManagerEx* sounds) {
  if (!sounds) return;
  for (auto& [index, s] : m_sounds) {
    AmbientSoundOwners()[s.name].push_back(this);
    const char* name = s.name.c_str();
    if (!sounds->HasSound(name)) {
      sounds->CreateSound(name, name, SOUND_CATEGORY_SFX, false, true);
      s.created = true;
    } else {
      s.created = false;
    }
    sounds->SetSoundVolume(name, static_cast<uint32_t>(s.volume));
    sounds->SetSoundPanning(name, s.pan);
    sounds->SetSoundPitch(name, s.pitch);
    s.lastTime = -1;
  }
}

void CAmbiance::Update(CSoundManagerEx* sounds, uint32_t time) {
  if (!sounds) return;
  for (auto& [index, s] : m_sounds) {
    const char* name = s.name.c_str();
    if (!OnTop(s.name) || sounds->IsSndPlaying(name)) continue;
    if (s.lastTime == -1) s.lastTime = static_cast<int32_t>(time);
    const int64_t periodMs = static_cast<int64_t>(s.period) * 1000;
    const uint32_t elapsed = time - static_cast<uint32_t>(s.lastTime);
    if (periodMs < 0 || elapsed < periodMs) continue;
    if (win32::rand() % 101 <= s.probability) {
      const bool permanent = s.probability == 100 && s.period == 0;
      if (permanent) sounds->PlaySound(name, -1, true);
      else sounds->PlaySound(name, 1, false);
    }
    s.lastTime = -1;
  }
}

void CAmbiance::Stop(CSoundManagerEx* sounds) {
  if (!sounds) return;
  auto& owners = AmbientSoundOwners();
  for (auto& [index, s] : m_sounds) {
    auto it = owners.find(s.name);
    if (it != owners.end()) {
      if (!it->second.empty()) it->second.pop_back();
      if (it->second.empty()) owners.erase(it);
    }
    if (s.created) sounds->DestroySound(s.name.c_str());
  }
}
