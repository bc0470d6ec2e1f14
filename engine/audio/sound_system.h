// The process-wide sound state: the one sound manager of the game, its
// start-up on the game window and its shut-down, and the volumes of the mixer
// lines, saved at program start and restored at the end of start-up and at
// exit. The wave-out line is the master volume.
#pragma once

#include "engine/audio/sound_manager.h"

struct SystemMixerVolumes;

// The game's sound manager, constructed before main and shut down at exit.
CSoundManager& GetSoundManager();

bool InitSoundSystem(HWND window);
// The same on a given manager and saved volumes (the game passes its globals).
bool InitSoundSystemWith(CSoundManager& manager, SystemMixerVolumes& volumes, HWND window);
void ShutdownSoundSystem();

// The open flags start-up uses for a "Mixing" option value.
DWORD SoundSystemOpenFlags(const char* mixing);

bool GetMixerLineVolume(DWORD componentType, float* volume);
bool SetMixerLineVolume(DWORD componentType, float volume);
bool SetWaveOutVolume(float volume);

struct SystemMixerVolumes {
  float waveOut = 0.0f;
  float lineIn = 0.0f;
  float compactDisc = 0.0f;

  SystemMixerVolumes();
  ~SystemMixerVolumes();
  bool Save();
  bool Restore();
};

// The volumes saved at program start.
SystemMixerVolumes& GetSystemMixerVolumes();
