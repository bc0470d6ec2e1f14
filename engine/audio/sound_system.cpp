#include "engine/audio/sound_system.h"

#include <cstring>

#include "engine/audio/adpcm.h"
#include "engine/audio/audio_seams.h"
#include "platform/win32/win32.h"

namespace {
// Construction order is the order of definition: the manager first, then the
// saved volumes, so at exit the volumes are restored before the manager goes.
CSoundManager g_soundManager;
SystemMixerVolumes g_systemMixerVolumes;
}  // namespace

CSoundManager& GetSoundManager() { return g_soundManager; }
SystemMixerVolumes& GetSystemMixerVolumes() { return g_systemMixerVolumes; }

SystemMixerVolumes::SystemMixerVolumes() { Save(); }
SystemMixerVolumes::~SystemMixerVolumes() { Restore(); }

bool SystemMixerVolumes::Save() {
  return GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, &waveOut) &&
         GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, &compactDisc) &&
         GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, &lineIn);
}

bool SystemMixerVolumes::Restore() {
  return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, waveOut) &&
         SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, compactDisc) &&
         SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, lineIn);
}

namespace {

// Runs one read or write of the volume control of a line on the first mixer
// device where every step succeeds.
template <typename F>
bool WithVolumeControl(DWORD componentType, F access) {
  const UINT count = mixerGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, device, 0, 0, 0) != MMSYSERR_NOERROR) continue;
    auto* object = reinterpret_cast<HMIXEROBJ>(mixer);
    bool ok = false;
    MIXERCAPSA caps{};
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = componentType;
    MIXERCONTROLA control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    if (mixerGetDevCapsA(device, &caps, sizeof caps) == MMSYSERR_NOERROR &&
        mixerGetLineInfoA(object, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER) ==
            MMSYSERR_NOERROR) {
      controls.dwLineID = line.dwLineID;
      controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
      if (mixerGetLineControlsA(object, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) ==
          MMSYSERR_NOERROR) {
        MIXERCONTROLDETAILS_UNSIGNED value{};
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cbDetails = sizeof value;
        details.paDetails = &value;
        ok = access(object, details, value);
      }
    }
    mixerClose(mixer);
    if (ok) return true;
  }
  return false;
}

}  // namespace

bool GetMixerLineVolume(DWORD componentType, float* volume) {
  if (!volume) return false;
  return WithVolumeControl(componentType, [volume](HMIXEROBJ mixer, MIXERCONTROLDETAILS& details,
                                                   MIXERCONTROLDETAILS_UNSIGNED& value) {
    if (mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR)
      return false;
    *volume = static_cast<float>(value.dwValue >> 8) / 255.0f;
    return true;
  });
}

bool SetMixerLineVolume(DWORD componentType, float volume) {
  return WithVolumeControl(componentType, [volume](HMIXEROBJ mixer, MIXERCONTROLDETAILS& details,
                                                   MIXERCONTROLDETAILS_UNSIGNED& value) {
    float v = volume;
    if (!(v >= 0.0f)) v = 0.0f;  // NaN and negatives are silence
    if (v > 1.0f) v = 1.0f;
    const DWORD c = static_cast<DWORD>(v * 255.0f);
    value.dwValue = c | (c << 8);
    return mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) ==
           MMSYSERR_NOERROR;
  });
}

bool SetWaveOutVolume(float volume) { return SetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, volume); }

DWORD SoundSystemOpenFlags(const char* mixing) {
  DWORD flags = 0x4000C1;
  if (mixing && (std::strcmp(mixing, "s") == 0 || std::strcmp(mixing, "S") == 0)) flags |= CSM_OPEN_SOFTWARE_MIXING;
  return flags;
}

bool InitSoundSystemWith(CSoundManager& manager, SystemMixerVolumes& volumes, HWND window) {
  volumes.Save();
  SetWaveOutVolume(0.0f);
  struct RestoreOnExit {
    SystemMixerVolumes& volumes;
    ~RestoreOnExit() { volumes.Restore(); }
  } restore{volumes};

  const int adpcm = Adpcm_Init(ADPCM_LIBRARY_VERSION);
  if (adpcm != 0) {
    char text[256] = "";
    Adpcm_GetErrorText(adpcm, text);
    audio::Log("Erreur donné par AdpcmInit : %s\n", text);
    return false;
  }
  if (!manager.Initialize(SOUND_LIBRARY_HEADER_VERSION, 0)) {
    audio::Log("Erreur donné par CSoundManager::Initialize : %s\n", manager.GetErrorText());
    return false;
  }
  CSMDevice* device = manager.GetDevice(0);
  if (!device) {
    audio::Log("Erreur donné par CSoundManager::GetDevice(0) : %s\n", manager.GetErrorText());
    return false;
  }
  const DWORD flags = SoundSystemOpenFlags(audio::GetOption("Mixing"));
  if (!manager.Open(window, device, flags)) {
    audio::Log("Erreur donné par CSoundManager::Open :%s\n", manager.GetErrorText());
    return false;
  }
  manager.ResetListener();
  manager.SetListenerOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  manager.SetListenerPosition(0.0f, 0.0f, 0.0f);
  // The device settles while the wave-out line is still silent; a harness
  // run skips this wait like the game's other settling waits.
  if (!win32::SkipsSettlingWaits()) Sleep(50);
  return true;
}

bool InitSoundSystem(HWND window) { return InitSoundSystemWith(g_soundManager, g_systemMixerVolumes, window); }

void ShutdownSoundSystem() {
  if (!g_soundManager.Close())
    audio::Log("Erreur donné par CSoundManager::Close() : %s\n", g_soundManager.GetErrorText());
}
