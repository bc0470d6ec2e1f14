// The music manager.
#include "engine/audio/music_manager.h"

#include <strings.h>

#include <cstdio>

#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/watch.h"

CMusicManager::CMusicManager(CSoundManagerEx* sounds) : m_sounds(sounds) {}

CMusicManager::~CMusicManager() { Reset(); }

// A delay of -1 (no repeat) or any positive delay gives 0 loops, the positive one because Update
// replays the music itself after the wait; a delay of 0 or any other negative value gives -1.
int32_t CMusicManager::GetLoopCount() const {
  if (m_loopDelay == -1) return 0;
  if (m_loopDelay == 0) return -1;
  if (m_loopDelay > 0) return 0;
  return -1;
}

bool CMusicManager::Plays(int32_t channel) {
  const char* name = m_names[channel].c_str();
  return m_sounds && m_sounds->HasSound(name) && m_sounds->IsSndPlaying(name);
}

void CMusicManager::FadeOutChannel(int32_t channel) {
  const char* name = m_names[channel].c_str();
  m_sounds->FadeOutSound(name, m_fadeOut, m_sounds->GetSoundVolume(name), 0);
}

void CMusicManager::FadeInChannel(int32_t channel, int32_t start, int32_t volume) {
  // The override is always played with 0 loops whatever the loop delay, and Update treats its end
  // as the end of the override.
  const int32_t loops = channel == OVERRIDE_CHANNEL ? 0 : GetLoopCount();
  m_sounds->FadeInSound(m_names[channel].c_str(), m_fadeIn, start, volume, loops);
}

void CMusicManager::CreateChannel(int32_t channel, const std::string& file) {
  // Only the override stream is made to be destroyed at its end, which is why its name may have no
  // sound left after it stops.
  m_sounds->CreateStream(m_names[channel].c_str(), file.c_str(), SOUND_CATEGORY_AMBIENT, channel == OVERRIDE_CHANNEL);
}

bool CMusicManager::DropChannel(int32_t channel) {
  const char* name = m_names[channel].c_str();
  // The sound under the name before the stop, and the command count, let the checks below tell
  // whether a script told of the stop took over.
  const CWatch<CSound> stopped(m_sounds->HasSound(name) ? m_sounds->GetNameSnd(name) : nullptr);
  const uint32_t commands = m_commands;
  m_sounds->StopSound(name);
  if (m_commands != commands) return false;
  // The stop destroyed the sound when it goes at its end (the override's).
  if (!m_sounds->HasSound(name)) return true;
  if (m_sounds->GetNameSnd(name) != stopped.Get()) return false;
  m_sounds->DestroySound(name);
  return true;
}

bool CMusicManager::RenewChannel(int32_t channel, const std::string& file) {
  if (!DropChannel(channel)) return false;
  CreateChannel(channel, file);
  return true;
}

// Every call counts as a command first, even without a sound manager, so a DropChannel under way
// sees it.
void CMusicManager::Playmusic(const char* fileText, int32_t volume) {
  ++m_commands;
  if (!m_sounds) return;
  const std::string file = fileText ? fileText : "";
  if (m_overrideActive) {
    // Starts when the override ends and the ambient music resumes.
    if (!RenewChannel(m_current, file)) return;
    m_files[m_current] = file;
    m_volumes[m_current] = volume;
    return;
  }
  // An empty file fades the current music out and leaves the manager idle with no repeat.
  if (file.empty()) {
    if (Plays(m_current)) FadeOutChannel(m_current);
    m_loopDelay = -1;
    m_state = STATE_IDLE;
    return;
  }
  // The same file on the current channel is started again if it has stopped, and takes the new
  // volume at once instead of fading.
  if (file == m_files[m_current]) {
    const char* name = m_names[m_current].c_str();
    if (!Plays(m_current)) m_sounds->PlaySound(name, GetLoopCount(), false);
    m_volumes[m_current] = volume;
    m_sounds->SetSoundVolume(name, static_cast<uint32_t>(volume));
    return;
  }
  // Otherwise the channels cross: the current one fades out and the other takes the file, so with
  // channel 1 current the music moves to channel 0 ((1 + 1) % 2), and the next change moves it
  // back to 1.
  if (Plays(m_current)) FadeOutChannel(m_current);
  const int32_t other = GetOtherChannel();
  const char* name = m_names[other].c_str();
  // When the other channel is still fading out the same file, it is faded back in from its present
  // volume instead of restarting.
  if (Plays(other) && m_files[other] == file) {
    FadeInChannel(other, m_sounds->GetSoundVolume(name), volume);
  } else {
    if (Plays(other)) {
      // A false answer means a script already gave the last command, so the channels and state are
      // left as it set them.
      if (!RenewChannel(other, file)) return;
    } else {
      // A stopped sound may still sit under the name, so it is destroyed before the new stream is
      // made.
      m_sounds->DestroySound(name);
      CreateChannel(other, file);
    }
    FadeInChannel(other, 0, volume);
    m_files[other] = file;
  }
  m_volumes[other] = volume;
  m_current = other;
  m_state = STATE_PLAYING;
}

void CMusicManager::PlayOverride(const char* fileText, int32_t volume, bool keepAmbient) {
  ++m_commands;
  if (!m_sounds || !fileText || !*fileText) return;
  const std::string file = fileText;
  m_keepAmbient = keepAmbient;
  const bool plays = Plays(OVERRIDE_CHANNEL);
  // An override already playing the same file is not restarted; only the pause of the ambient
  // music below still applies.
  if (!(plays && m_files[OVERRIDE_CHANNEL] == file)) {
    if (plays) {
      if (!RenewChannel(OVERRIDE_CHANNEL, file)) return;
    } else {
      m_sounds->DestroySound(m_names[OVERRIDE_CHANNEL].c_str());
      CreateChannel(OVERRIDE_CHANNEL, file);
    }
    FadeInChannel(OVERRIDE_CHANNEL, 0, volume);
    m_files[OVERRIDE_CHANNEL] = file;
    if (!m_keepAmbient) m_state = STATE_OVERRIDE;
    m_overrideActive = true;
    m_volumes[OVERRIDE_CHANNEL] = volume;
  }
  // PauseMusic sets the state to STATE_PAUSED when the ambient channel was playing, over the
  // STATE_OVERRIDE set above.
  if (!keepAmbient) PauseMusic();
}

void CMusicManager::StopOverride() {
  ++m_commands;
  // Only the fade starts here; Update sees that the override has ended, destroys its sound and
  // resumes the ambient music unless it was kept.
  if (m_sounds && Plays(OVERRIDE_CHANNEL)) FadeOutChannel(OVERRIDE_CHANNEL);
}

void CMusicManager::PauseMusic() {
  ++m_commands;
  if (m_sounds && Plays(m_current)) {
    FadeOutChannel(m_current);
    m_state = STATE_PAUSED;
  }
}

void CMusicManager::ResumeMusic() {
  ++m_commands;
  if (!m_sounds || m_names[m_current].empty() || m_files[m_current].empty()) return;
  // The music fades in from silence to its stored volume whether or not the channel was still
  // playing.
  FadeInChannel(m_current, 0, m_volumes[m_current]);
  m_state = STATE_PLAYING;
}

void CMusicManager::ChangeMusicVolume(int32_t volume) {
  if (!m_sounds || !Plays(m_current)) return;
  const char* name = m_names[m_current].c_str();
  m_sounds->FadeSound(name, 1000, m_sounds->GetSoundVolume(name), volume);
}

bool CMusicManager::IsMusicPlaying() { return Plays(OVERRIDE_CHANNEL) || Plays(m_current); }

void CMusicManager::PlayChannel(int32_t fadeTime, int32_t channel) {
  ++m_commands;
  if (!m_sounds || channel < 0 || channel > OVERRIDE_CHANNEL) return;
  const char* name = m_names[channel].c_str();
  m_sounds->PlaySound(name, GetLoopCount(), false);
  // With a fade the volume goes from 0 to 100, whatever volume the channel had stored.
  if (fadeTime > 0) m_sounds->FadeSound(name, fadeTime, 0, 100);
}

void CMusicManager::Update() {
  if (!m_sounds) return;
  const auto seconds = static_cast<int32_t>(audio::GetGameTimeMs() / 1000);
  if (m_overrideActive) {
    // Until the override stops nothing else is checked, so the ambient channels are neither
    // repeated nor reported meanwhile.
    if (Plays(OVERRIDE_CHANNEL)) return;
    m_overrideActive = false;
    const char* name = m_names[OVERRIDE_CHANNEL].c_str();
    if (m_sounds->HasSound(name)) m_sounds->DestroySound(name);
    if (!m_keepAmbient) ResumeMusic();
    return;
  }
  if (m_state == STATE_WAITING) {
    // With a delay of 10 and a wait begun at second 100, the music is played again from second
    // 110.
    if (seconds - m_waitStart >= m_loopDelay) {
      m_sounds->PlaySound(m_names[m_current].c_str(), GetLoopCount(), false);
      m_state = STATE_PLAYING;
    }
  } else if (m_state == STATE_PLAYING) {
    if (m_loopDelay > 0 && !Plays(m_current)) {
      m_waitStart = seconds;
      m_state = STATE_WAITING;
    } else if (m_loopDelay == -1 && !Plays(m_current)) {
      // A music that does not repeat has ended: the scripts are told, then the manager goes back
      // to its start.
      audio::DoScriptString("CleanMusicManager()");
      Reset();
    }
  }
}

void CMusicManager::Reset() {
  ++m_commands;
  // If a script takes over during a channel's drop, the reset stops there and the fields keep what
  // that script set.
  if (m_sounds) {
    for (int32_t channel = 0; channel <= OVERRIDE_CHANNEL; ++channel)
      if (m_sounds->HasSound(m_names[channel].c_str()) && !DropChannel(channel)) return;
  }
  // Channel 1 as current makes the next ambient music start on channel 0.
  m_current = 1;
  for (std::string& f : m_files) f.clear();
  for (int32_t& v : m_volumes) v = 100;
  m_loopDelay = -1;
  m_state = STATE_IDLE;
  m_overrideActive = false;
}

const char* MusicCommand(CMusicManager* music, const char* command, const char* argument, bool* handled) {
  if (handled) *handled = false;
  if (!music || !command) return nullptr;
  auto is = [command](const char* name) { return strcasecmp(command, name) == 0; };
  const bool known = is("PlayAmbientMusic") || is("PlayOverrideMusic") || is("StopAmbientMusic") ||
                     is("SetMusicFadeOut") || is("SetMusicFadeIn") || is("SetMusicLoopDelay") ||
                     is("ChangeMusicVolume") || is("PauseMusic") || is("ResumeMusic") || is("IsMusicPlaying");
  if (!known) return nullptr;
  if (handled) *handled = true;
  if (is("StopAmbientMusic")) {
    music->Playmusic("", 0);
    return nullptr;
  }
  if (is("PauseMusic")) {
    music->PauseMusic();
    return nullptr;
  }
  if (is("ResumeMusic")) {
    music->ResumeMusic();
    return nullptr;
  }
  if (is("IsMusicPlaying")) return music->IsMusicPlaying() ? "1" : "0";
  // The remaining commands read numbers, and a file name for the plays.
  const char* text = argument ? argument : "";
  int a = 0, b = 0;
  char file[260] = {};
  if (is("PlayAmbientMusic")) {
    // sscanf gives EOF only for an empty or blank argument; a partial one still runs, so "80"
    // plays an empty file, which stops the ambient music.
    if (std::sscanf(text, "%d %259s", &a, file) == EOF) return "0";
    music->Playmusic(file, a);
  } else if (is("PlayOverrideMusic")) {
    if (std::sscanf(text, "%d %d %259s", &a, &b, file) == EOF) return "0";
    music->PlayOverride(file, a, b != 0);
  } else {
    // The four remaining commands take one number; the last branch is ChangeMusicVolume.
    if (std::sscanf(text, "%d", &a) == EOF) return "0";
    if (is("SetMusicFadeOut")) music->SetFadeOutTime(a);
    else if (is("SetMusicFadeIn")) music->SetFadeInTime(a);
    else if (is("SetMusicLoopDelay")) music->SetLoopDelay(a);
    else music->ChangeMusicVolume(a);
  }
  return "1";
}
