// Sound entities.
#include "engine/audio/sound_entity.h"

#include <cstring>
#include <iterator>

#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/audio/sound_system.h"
#include "engine/base/byte_order.h"
#include "engine/files/file_manager.h"
#include "platform/win32/win32.h"

CSoundEntity::CSoundEntity() : m_library(&GetSoundManager()) {}

CSoundEntity::CSoundEntity(CSoundManager* library) : m_library(library) {}

CSoundEntity::~CSoundEntity() = default;

void CSoundEntity::SetPeriodCode(int32_t code) {
  if (code == -2) {
    m_period = 0, m_oneShot = false, m_loop = false;
  } else if (code == -1) {
    m_period = 0, m_oneShot = true, m_loop = true;
  } else {
    m_period = code, m_oneShot = false, m_loop = true;
  }
}

void CSoundEntity::AddSound(const char* name) {
  if (name) m_sounds.emplace(name, nullptr);
}

bool CSoundEntity::Load(int32_t handle) {
  CFileManager* files = audio::GetFileManager();
  if (!files) return true;
  auto readInt = [files, handle](int32_t* value) {
    uint8_t bytes[4] = {};
    const bool ok = files->ReadFileData(handle, bytes, 4) == 4;
    *value = static_cast<int32_t>(LoadLe32(bytes));
    return ok;
  };
  auto readFloat = [&readInt](float* value) {
    int32_t bits = 0;
    readInt(&bits);
    std::memcpy(value, &bits, 4);
  };
  int32_t code = 0, count = 0;
  readInt(&m_volume);
  readInt(&m_pitch);
  readInt(&m_probability);
  readFloat(&m_minDistance);
  readFloat(&m_maxDistance);
  readInt(&code);
  SetPeriodCode(code);
  // A damaged count must not keep reading past the end of the file.
  if (!readInt(&count)) return true;
  auto atEnd = [files, handle] {
    CFileHandleRecord* r = files->GetFileEntry(handle);
    if (!r) return true;
    if (r->file) return win32::feof(r->file) != 0;
    return !r->archive || r->archive->Eof(r->entry) == 1;
  };
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    files->ReadFileString(handle, name);
    if (atEnd()) {
      if (!name.empty()) m_sounds.emplace(name, nullptr);
      break;
    }
    m_sounds.emplace(name, nullptr);
  }
  return true;
}

bool CSoundEntity::Bind() {
  if (m_library) {
    m_library->Set3DDefaults(&m_params);
    m_library->Set3DConeAngles(&m_params, 0, 0);
    m_library->Set3DConeOrientation(&m_params, 0.0f, 0.0f, -m_maxDistance);
    m_library->Set3DConeOutsideVolumePercent(&m_params, 100);
    m_library->Set3DMaxDistance(&m_params, m_maxDistance);
    m_library->Set3DMinDistance(&m_params, m_minDistance);
    m_library->Set3DPosition(&m_params, 0.0f, 0.0f, 0.0f);
  }
  m_position[0] = m_position[1] = m_position[2] = 0.0f;
  return true;
}

bool CSoundEntity::CreateSounds(CSoundManagerEx* sounds) {
  if (!sounds) return true;
  for (const auto& [name, slot] : m_sounds) {
    audio::RecordSceneSoundName(name.c_str());
    if (!sounds->HasSound(name.c_str()))
      sounds->CreateSound(name.c_str(), name.c_str(), SOUND_CATEGORY_SFX3D, false, true);
  }
  return true;
}

bool CSoundEntity::DestroySounds(CSoundManagerEx* sounds) {
  if (!sounds) return true;
  for (const auto& [name, slot] : m_sounds) {
    if (slot) sounds->DestroySound(name.c_str());
  }
  return true;
}

bool CSoundEntity::Stop(CSoundManagerEx* sounds) {
  // While the entity lives its set is as it was: names are only added
  // when it is made.
  const CWatch<CSoundEntity> self(this);
  const CWatch<CSoundManagerEx> manager(sounds);
  for (const auto& [name, slot] : m_sounds) {
    if (!manager) break;
    if (manager->IsSndPlaying(name.c_str())) manager->StopSound(name.c_str());
    if (!self) return true;
  }
  ResetTimer();
  return true;
}

void CSoundEntity::PlaceRecord(const float position[3]) {
  m_position[0] = position[0], m_position[1] = position[1], m_position[2] = position[2];
  if (!m_library) return;
  m_library->Set3DPosition(&m_params, position[0], position[1], position[2]);
  m_library->Set3DMaxDistance(&m_params, m_maxDistance);
  m_library->Set3DMinDistance(&m_params, m_minDistance);
}

bool CSoundEntity::Update(CSoundManagerEx* sounds, const float position[3], uint32_t time) {
  if (!sounds || !position) return true;
  const std::string* playing = nullptr;
  for (const auto& [name, slot] : m_sounds) {
    if (sounds->IsSndPlaying(name.c_str())) {
      playing = &name;
      break;
    }
  }
  if (!playing) {
    bool periodTest = true;
    const int64_t periodMs = static_cast<int64_t>(m_period) * 1000;
    if (m_lastTime == -2) {
      m_lastTime = static_cast<int32_t>(time - static_cast<uint32_t>(periodMs) - 1u);
    } else {
      if (m_lastTime == -1) m_lastTime = static_cast<int32_t>(time);
      periodTest = !m_oneShot;
    }
    const uint32_t elapsed = time - static_cast<uint32_t>(m_lastTime);
    if (periodTest && periodMs >= 0 && elapsed >= periodMs) {
      if (win32::rand() % 101 <= m_probability && !m_sounds.empty()) {
        auto it = m_sounds.begin();
        std::advance(it, win32::rand() % static_cast<int>(m_sounds.size()));
        const char* name = it->first.c_str();
        PlaceRecord(position);
        sounds->SetSoundVolume(name, static_cast<uint32_t>(m_volume));
        sounds->SetSoundPitch(name, m_pitch);
        const bool permanent = m_period == 0 && m_probability == 100 && !m_oneShot && m_loop;
        if (permanent) sounds->PlaySound(name, &m_params, -1, true);
        else sounds->PlaySound(name, &m_params, 1, false);
        if (sounds->IsSndPlaying(name)) playing = &it->first;
      }
      m_lastTime = -1;
    }
  }
  if (playing) {
    PlaceRecord(position);
    sounds->Update3DInfo(playing->c_str(), &m_params);
  }
  return true;
}

bool CSoundEntity::PlayAt(CSoundManagerEx* sounds, const float position[3], uint32_t time) {
  ResetTimer();
  return Update(sounds, position, time);
}
