// One virtual mixer: its wave-out line is our master output gain; line-in and
// compact disc keep their values without effect. The system's own mixer is
// never touched.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/dsound/dsound.h"
#include "platform/winmm/winmm.h"

struct HMIXER__ {};

namespace {

struct Line {
  DWORD componentType;
  const char* name;
};
constexpr Line kLines[] = {
    {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave"},
    {MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In"},
    {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, "CD Audio"},
};
constexpr DWORD kLineCount = 3;

std::mutex g_mutex;
DWORD g_values[kLineCount] = {65535, 65535, 65535};
std::atomic<UINT> g_deviceCount{1};
HMIXER__ g_mixer;

bool IsOurs(HMIXEROBJ mixer) {
  return reinterpret_cast<void*>(mixer) == static_cast<void*>(&g_mixer) || reinterpret_cast<uintptr_t>(mixer) == 0;
}

}  // namespace

void winmm::SetMixerDeviceCount(UINT count) { g_deviceCount.store(count ? 1 : 0); }

UINT mixerGetNumDevs() { return g_deviceCount.load(); }

MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR, DWORD_PTR, DWORD) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  *mixer = nullptr;
  if (device >= g_deviceCount.load()) return MMSYSERR_BADDEVICEID;
  *mixer = &g_mixer;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) { return mixer == &g_mixer ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; }

MMRESULT mixerGetDevCapsA(UINT device, MIXERCAPSA* caps, UINT size) {
  if (!caps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  if (device >= g_deviceCount.load()) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, sizeof *caps);
  std::strcpy(caps->szPname, "Orvex Mixer");
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  if (!line || !IsOurs(mixer) || g_deviceCount.load() == 0) return MMSYSERR_INVALPARAM;
  if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALPARAM;
  for (DWORD i = 0; i < kLineCount; ++i) {
    if (kLines[i].componentType != line->dwComponentType) continue;
    line->dwDestination = 0;
    line->dwSource = i;
    line->dwLineID = i;
    line->fdwLine = 1;
    line->cChannels = 1;
    line->cConnections = 0;
    line->cControls = 1;
    std::strncpy(line->szShortName, kLines[i].name, sizeof line->szShortName - 1);
    line->szShortName[sizeof line->szShortName - 1] = 0;
    std::strncpy(line->szName, kLines[i].name, sizeof line->szName - 1);
    line->szName[sizeof line->szName - 1] = 0;
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  if (!controls || !IsOurs(mixer) || !controls->pamxctrl) return MMSYSERR_INVALPARAM;
  if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALPARAM;
  if (controls->dwLineID >= kLineCount) return MIXERR_INVALLINE;
  if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
  MIXERCONTROLA* c = controls->pamxctrl;
  std::memset(c, 0, sizeof *c);
  c->cbStruct = sizeof *c;
  c->dwControlID = controls->dwLineID;
  c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  std::strcpy(c->szShortName, "Volume");
  std::strcpy(c->szName, "Volume");
  c->dwMaximum = 65535;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  if (!details || !IsOurs(mixer) || !details->paDetails || details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  if (details->dwControlID >= kLineCount) return MIXERR_INVALCONTROL;
  std::lock_guard lock(g_mutex);
  static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = g_values[details->dwControlID];
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  if (!details || !IsOurs(mixer) || !details->paDetails || details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  if (details->dwControlID >= kLineCount) return MIXERR_INVALCONTROL;
  DWORD value = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
  if (value > 65535) value = 65535;
  std::lock_guard lock(g_mutex);
  g_values[details->dwControlID] = value;
  if (details->dwControlID == 0) dsound::SetMasterGain(static_cast<float>(value) / 65535.0f);
  return MMSYSERR_NOERROR;
}
