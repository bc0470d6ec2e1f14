// Videos and the sound entities that scripts own: the video commands, the
// video stage of the frame, and the named entities updated every frame.
#include <algorithm>
#include <cctype>
#include <new>
#include <cstring>
#include <string>

#include "engine/audio/sound_entity.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/frame.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/world/save_manager.h"
#include "engine/render/display.h"
#include "engine/ui/movie_item.h"
#include "engine/ui/text_item.h"
#include "engine/video/hnm_movie.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/menu.h"
#include "engine/world/scene.h"
#include "engine/world/screen.h"

namespace {
std::string UpperCase(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The length of the sounds text of an entity that the names are cut from.
constexpr size_t kSoundListLength = 4096;
}  // namespace

bool CCore::AreSubtitlesShown() { return true; }

void CCore::PlayVideo(const char* file, int32_t x, int32_t y, int32_t width, int32_t height, const char* subtitles,
                      uint32_t colour) {
  OnVideoStarting();
  if (m_bVideoPlaying) {
    LogMessage("Erreur( CCore \\ PlayVideo ) : Erreur une video est déja en lecture. !\n");
    return;
  }
  // A dialogue does not go on under a video; with none playing there is
  // nothing to stop (stopping shows the cursor and frees the zones).
  if (m_activeInterface && m_activeInterface->IsDialogPlaying()) m_activeInterface->StopDialog();
  if (m_bCurLevelValid && !m_bScreenPushed) {
    // The level goes while the video plays and comes back from its warp
    // state afterwards; the save thumbnail shows the place left.
    m_curLevel->second->SaveWarpState();
    if (m_saveManager) m_saveManager->Update();
    m_pendingDestroyLevel.clear();
    m_bResumeLevel = 1;
  }
  m_bVideoPlaying = 1;
  m_bStopVideoRequested = 0;
  if (width == -1) width = m_screenWidth;
  if (height == -1) height = m_screenHeight;

  auto* video = new (std::nothrow) CMovieItem();
  if (!video) {
    LogMessage("Erreur( CCore \\ PlayVideo ) : Erreur allocation objet video. !\n");
    m_bVideoPlaying = 0;
    return;
  }
  CScene* scene = GetCurScenePtr();
  video->SetScriptHandle(m_bResumeLevel && scene ? scene->GetScriptHandle()
                         : m_activeInterface     ? m_activeInterface->GetScriptHandle()
                                                 : -1);
  const std::string name = UpperCase(file);
  const std::string subtitleFile = UpperCase(subtitles);
  EndTransition();
  bool created = false;
  try {
    created = video->Create(name.c_str(), m_hWnd, name.c_str(), float(x), float(y), float(width), float(height),
                            true, true);
  } catch (const Halvane::CMovieException& error) {
    // A damaged movie is not played; the game goes on.
    LogMessage("Erreur( CCore \\ PlayVideo ) : %s", error.what());
  }
  if (!created) {
    LogMessage("Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !\n");
    delete video;
    m_bVideoPlaying = 0;
    m_bResumeLevel = 0;
    return;
  }
  m_videoItem = video;
  video->SetFillColor(colour);
  if (AreSubtitlesShown() && !subtitleFile.empty()) {
    video->SetSubtitleBaseTime(m_subtitleBaseTime);
    video->LoadSubtitles(subtitleFile.c_str(), 0, nullptr, dynamic_cast<CTxtItem*>(m_subtitleItem));
  }
  if (m_menu && m_menu->GetSoundManager()) {
    m_menu->GetSoundManager()->PauseSound("Music");
    m_bMenuMusicPaused = 1;
  }
  m_bVideoPlaying = video->Play() ? 1 : 0;
}

void CCore::StopVideo() {
  if (!m_bVideoPlaying) return;
  m_bVideoPlaying = 0;
  if (CMovieItem* video = m_videoItem) {
    m_videoItem = nullptr;
    video->Stop();
    m_scriptManager.PostActionNotify(video->GetScriptHandle(), video->GetName().c_str(), "End", nullptr, 0);
    delete video;
    m_scriptManager.Notify("CenterMouse", "");
  }
  m_bResumeLevel = 0;
  if (m_bMenuMusicPaused && m_menu && m_menu->GetSoundManager()) m_menu->GetSoundManager()->ResumeSound("Music");
  m_bMenuMusicPaused = 0;
  OnVideoStopped();
}

void CCore::DestroyVideo() {
  delete m_videoItem;
  m_videoItem = nullptr;
  m_bVideoPlaying = 0;
  m_bStopVideoRequested = 0;
}

int32_t CCore::VideoStage() {
  // The item asks to stop once its movie has ended.
  if (m_videoItem && m_videoItem->GetState() == CMovieItem::kEnded) m_bStopVideoRequested = 1;
  if (!m_bVideoPlaying) return 0;
  if (IsSkipRequested("", true)) m_bStopVideoRequested = 1;
  if (m_bStopVideoRequested) {
    m_bStopVideoRequested = 0;
    QueueStopVideo();
  } else if (m_videoItem) {
    if (m_bUpdateAmbianceDuringVideo)
      if (CDecor* decor = GetCurDecorPtr()) decor->UpdateAmbiance();
    m_currentTime = static_cast<int32_t>(GetGameTime() * 1000.0);
    m_videoItem->Update(m_currentTime);
    m_videoItem->OnPaint();
  }
  Present();
  return 1;
}

// ---- Script sound entities ------------------------------------------------------

void CCore::CreateSoundEntity(const char* name, const char* sounds, int32_t volume, int32_t pitch, float minDistance,
                              float maxDistance, int32_t probability, int32_t period) {
  if (!name) return;
  auto* entity = new CSoundEntity();
  // The names are cut from the first 4095 characters of the text.
  const std::string list = std::string(sounds ? sounds : "").substr(0, kSoundListLength - 1);
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    if (end > at) entity->AddSound(list.substr(at, end - at).c_str());
    at = end + 1;
  }
  entity->Bind();
  entity->CreateSounds(m_soundManager);
  entity->SetVolume(volume);
  entity->SetPitch(pitch);
  entity->SetProbability(probability);
  entity->SetDistances(minDistance, maxDistance);
  entity->SetPeriodCode(period);

  // The name's previous entity is no longer reachable: it goes. Its stop
  // tells the scripts at once, which may destroy it or make another of the
  // name: each goes as a script's destruction would, the entry taken out
  // first.
  while (DestroySoundEntity(name)) {
  }
  m_soundEntities[name] = CScriptSoundEntity{entity, false};
}

CSoundEntity* CCore::FindSoundEntity(const char* name) const {
  if (!name) return nullptr;
  const auto it = m_soundEntities.find(name);
  return it == m_soundEntities.end() ? nullptr : it->second.entity;
}

bool CCore::PlaceSoundEntity(const char* name, const C3DVector& offset, bool play) {
  if (!name) return false;
  const auto it = m_soundEntities.find(name);
  if (it == m_soundEntities.end()) return false;
  if (play) it->second.playing = true;
  CScene* scene = GetCurScenePtr();
  CFrame* camera = scene ? scene->GetCameraFrame() : nullptr;
  if (!camera) return true;
  C3DVector at;
  camera->GetPosition(at, CFrame::s_pRootFrame);
  const float position[3] = {at.x + offset.x, at.y + offset.y, at.z + offset.z};
  // Whole seconds of the game clock, in milliseconds.
  const uint32_t time = static_cast<uint32_t>(static_cast<int64_t>(GetGameTime())) * 1000u;
  it->second.entity->Update(m_soundManager, position, time);
  return true;
}

bool CCore::StopSoundEntity(const char* name) {
  if (!name) return false;
  const auto it = m_soundEntities.find(name);
  if (it == m_soundEntities.end()) return false;
  it->second.playing = false;
  it->second.entity->Stop(m_soundManager);
  return true;
}

bool CCore::DestroySoundEntity(const char* name) {
  if (!name) return false;
  const auto it = m_soundEntities.find(name);
  if (it == m_soundEntities.end()) return false;
  CSoundEntity* entity = it->second.entity;
  m_soundEntities.erase(it);
  entity->Stop(m_soundManager);
  entity->DestroySounds(m_soundManager);
  delete entity;
  return true;
}

bool CCore::IsSoundEntityPlaying(const char* name) const {
  if (!name) return false;
  const auto it = m_soundEntities.find(name);
  return it != m_soundEntities.end() && it->second.playing;
}

void CCore::UpdateSoundEntities() {
  for (auto& [name, entry] : m_soundEntities)
    if (entry.playing)
      entry.entity->Update(m_soundManager, entry.entity->GetPosition(), static_cast<uint32_t>(m_currentTime));
}

void CCore::DestroySoundEntities() {
  while (!m_soundEntities.empty()) DestroySoundEntity(m_soundEntities.begin()->first.c_str());
}
