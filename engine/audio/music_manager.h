// CMusicManager: the game's music over the core's sound manager. Two ambient
// channels used in turn, so that a new ambient music fades in on one while the
// previous one fades out on the other, and an override channel for a music
// played over the ambient one (mixed with it, or with the ambient music faded
// out meanwhile). A finished ambient music is repeated after a configurable
// delay, or the scripts are told when a music that does not repeat has ended.
#pragma once

#include <cstdint>
#include <string>

class CSoundManagerEx;

class CMusicManager {
 public:
  enum State : int32_t {
    STATE_IDLE = 0,
    STATE_WAITING = 1,
    STATE_PLAYING = 2,
    STATE_OVERRIDE = 3,
    STATE_PAUSED = 4,
  };
  static constexpr int32_t OVERRIDE_CHANNEL = 2;

  explicit CMusicManager(CSoundManagerEx* sounds);
  ~CMusicManager();
  CMusicManager(const CMusicManager&) = delete;
  CMusicManager& operator=(const CMusicManager&) = delete;

  void Playmusic(const char* file, int32_t volume);
  void PlayOverride(const char* file, int32_t volume, bool keepAmbient);
  void StopOverride();
  void PauseMusic();
  void ResumeMusic();
  void ChangeMusicVolume(int32_t volume);
  bool IsMusicPlaying();
  void SetFadeInTime(int32_t ms) { m_fadeIn = ms; }
  void SetFadeOutTime(int32_t ms) { m_fadeOut = ms; }
  void SetLoopDelay(int32_t seconds) { m_loopDelay = seconds; }
  // Once per frame, at the core's game time.
  void Update();
  void Reset();
  void PlayChannel(int32_t fadeTime, int32_t channel);

  int32_t GetLoopCount() const;
  int32_t GetOtherChannel() const { return (m_current + 1) % 2; }

  int32_t GetCurrentChannel() const { return m_current; }
  int32_t GetState() const { return m_state; }
  int32_t GetLoopDelay() const { return m_loopDelay; }
  int32_t GetFadeInTime() const { return m_fadeIn; }
  int32_t GetFadeOutTime() const { return m_fadeOut; }
  bool IsOverrideActive() const { return m_overrideActive; }
  bool IsKeepAmbient() const { return m_keepAmbient; }
  const std::string& GetFileName(int32_t channel) const { return m_files[channel]; }
  const std::string& GetChannelName(int32_t channel) const { return m_names[channel]; }
  int32_t GetVolume(int32_t channel) const { return m_volumes[channel]; }

 private:
  bool Plays(int32_t channel);
  void FadeOutChannel(int32_t channel);
  void FadeInChannel(int32_t channel, int32_t start, int32_t volume);
  // Stops the channel's sound and destroys it. The stop tells the scripts
  // at once: when one of them gives the music a command meanwhile, or makes
  // the channel's sound anew, that is the last word and the answer is false:
  // the caller does nothing more.
  bool DropChannel(int32_t channel);
  // Drops the channel, then makes its sound again with the file.
  bool RenewChannel(int32_t channel, const std::string& file);
  void CreateChannel(int32_t channel, const std::string& file);

  int32_t m_current = 1;
  std::string m_files[3];
  std::string m_names[3] = {"AmbientMusicStream1", "AmbientMusicStream2", "MusicStreamOverride"};
  int32_t m_volumes[3] = {100, 100, 100};
  int32_t m_fadeIn = 2000;
  int32_t m_fadeOut = 5000;
  int32_t m_loopDelay = -1;
  bool m_overrideActive = false;
  bool m_keepAmbient = false;
  CSoundManagerEx* m_sounds;
  int32_t m_waitStart = 0;
  int32_t m_state = STATE_IDLE;
  // Counts the commands that change what plays, so that one given by a
  // script told of a channel's stop is seen by the command that stopped it.
  uint32_t m_commands = 0;
};

// The music commands of the core's text-command dispatcher: the command name
// without case, its argument text parsed as the command wants ("%d %s",
// "%d %d %s" or "%d"). *handled tells whether the command is a music command;
// the answer is "1", "0" or null as the dispatcher gives it.
const char* MusicCommand(CMusicManager* music, const char* command, const char* argument, bool* handled);
