// 3D sources, the listener, reverb, and the software rendering of 3D sources
// as 2D buffers whose volume and pan the library computes.
#include <cmath>

#include "engine/audio/sound_manager.h"

namespace {

bool Is3D(DWORD flags) { return (flags & CSM_OPEN_3D) != 0; }

struct EaxListenerReverb {
  DWORD environment;
  float volume;
  float decay;
  float damping;
};

}  // namespace

void CSoundManager::ResetListenerValues() {
  listener_.tag = CSM_TAG_LISTENER;
  listener_.params = dsound::DefaultListener();
  listener_.reverbEnvironment = 2;
  listener_.reverbVolume = 0.417f;
  listener_.reverbDecayTime = 0.4f;
  listener_.reverbDamping = 0.666f;
  listenerDirty_ = 1;
  reverbDirty_ = 1;
}

#define CSM_3D_READY()                                  \
  Clear();                                              \
  if (!opened_) return Fail(-1060, 0);                  \
  if (!Is3D(openFlags_)) return Fail(-1320, 0)

#define CSM_3D_RECORD(p)                                \
  CSM_3D_READY();                                       \
  if (!(p) || (p)->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 1)

int CSoundManager::Set3DDefaults(CSM3DParams* p) {
  CSM_3D_READY();
  if (!p) return Fail(-1360, 1);
  p->tag = CSM_TAG_3DPARAMS;
  DS3DBUFFER& d = p->params;
  d = DS3DBUFFER{};
  d.dwSize = 64;
  d.dwInsideConeAngle = 360;
  d.dwOutsideConeAngle = 360;
  d.lConeOutsideVolume = 0;
  d.flMinDistance = 1.0f;
  d.flMaxDistance = 1000000000.0f;
  d.dwMode = 0;
  return 1;
}

int CSoundManager::Set3DDirectionalDefaults(CSM3DParams* p) {
  if (!Set3DDefaults(p)) return 0;
  p->params.dwInsideConeAngle = 0;
  p->params.dwOutsideConeAngle = 0;
  p->params.vConeOrientation = {1.0f, 0.0f, 0.0f};
  return 1;
}

int CSoundManager::Set3DPosition(CSM3DParams* p, float x, float y, float z) {
  CSM_3D_RECORD(p);
  float v[3] = {x, y, z};
  ConvertVector(v);
  p->params.vPosition = {v[0], v[1], v[2]};
  return 1;
}

int CSoundManager::Set3DVelocity(CSM3DParams* p, float x, float y, float z) {
  CSM_3D_RECORD(p);
  float v[3] = {x, y, z};
  ConvertVector(v);
  p->params.vVelocity = {v[0], v[1], v[2]};
  return 1;
}

int CSoundManager::Set3DConeOrientation(CSM3DParams* p, float x, float y, float z) {
  CSM_3D_RECORD(p);
  float v[3] = {x, y, z};
  ConvertVector(v);
  p->params.vConeOrientation = {v[0], v[1], v[2]};
  return 1;
}

int CSoundManager::Set3DConeAngles(CSM3DParams* p, DWORD inside, DWORD outside) {
  CSM_3D_RECORD(p);
  p->params.dwInsideConeAngle = inside;
  p->params.dwOutsideConeAngle = outside;
  return 1;
}

int CSoundManager::Set3DConeOutsideVolume(CSM3DParams* p, LONG millibels) {
  CSM_3D_RECORD(p);
  p->params.lConeOutsideVolume = millibels;
  return 1;
}

int CSoundManager::Set3DConeOutsideVolumePercent(CSM3DParams* p, int32_t volume) {
  CSM_3D_RECORD(p);
  if (volume < 0 || volume > 100) return Fail(-1360, 2);
  p->params.lConeOutsideVolume = VolumeToAttenuation(volume);
  return 1;
}

int CSoundManager::Set3DMinDistance(CSM3DParams* p, float distance) {
  CSM_3D_RECORD(p);
  p->params.flMinDistance = distance;
  return 1;
}

int CSoundManager::Set3DMaxDistance(CSM3DParams* p, float distance) {
  CSM_3D_RECORD(p);
  p->params.flMaxDistance = distance;
  return 1;
}

int CSoundManager::Set3DMode(CSM3DParams* p, DWORD mode) {
  CSM_3D_RECORD(p);
  p->params.dwMode = mode;
  return 1;
}

int CSoundManager::ApplyBuffer3D(CSMBuffer* b, CSM3DParams* p) {
  CSM_3D_READY();
  if (BadBuffer(b, 1)) return 0;
  if (!p || p->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 2);
  if (openFlags_ & CSM_OPEN_SOFTWARE_3D) {
    b->params3d = *p;
    Emulate3D(b);
    return 1;
  }
  if (!b->buffer3d) return Fail(-1290, 0);
  const HRESULT hr = b->buffer3d->SetAllParameters(&p->params, DS3D_IMMEDIATE);
  return FAILED(hr) ? Fail(-1290, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::ApplySound3D(CSMSound* s, CSM3DParams* p) {
  CSM_3D_READY();
  if (BadSound(s, 1)) return 0;
  if (!p || p->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 2);
  for (int32_t instance : s->slots) {
    CSMBuffer* b = GetPoolBuffer(instance);
    if (!b || b->owner != s) continue;
    if (!b->buffer3d && !(b->flags & CSMB_SOFTWARE_3D)) return 0;
    if (!ApplyBuffer3D(b, p)) return 0;
  }
  return 1;
}

int CSoundManager::ApplyInstance3D(int32_t instance, CSM3DParams* p) {
  CSM_3D_READY();
  if (instance < 0 || instance >= GetPoolSize()) return Fail(-1360, 1);
  if (!p || p->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 2);
  CSMBuffer* b = pool_[static_cast<size_t>(instance)];
  if (!b || (!b->buffer3d && !(b->flags & CSMB_SOFTWARE_3D))) return 0;
  return ForInstance(instance, [this, p](CSMBuffer* x) { return ApplyBuffer3D(x, p); });
}

int CSoundManager::ApplyStream3D(CSMStream* st, CSM3DParams* p) {
  Clear();
  if (BadStream(st, 1)) return 0;
  if (st->sound) return ApplySound3D(st->sound, p);
  if (!st->buffer) return Fail(-1360, 1);
  return ApplyBuffer3D(st->buffer, p);
}

int CSoundManager::PlaySound3D(CSMSound* s, CSM3DParams* p, DWORD playFlags) {
  Clear();
  if (BadSound(s, 1)) return 0;
  if (!p || p->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 2);
  if (!opened_) return Fail(-1060, 0);
  if (!Is3D(openFlags_)) return Fail(-1320, 0);
  Trace("Playing 3D sound %s", s->name.c_str());
  const bool software = (openFlags_ & CSM_OPEN_SOFTWARE_3D) != 0;
  CSMBuffer* b = GetBuffer(s, software ? (CSMK_2D | CSMK_SOFTWARE_3D) : CSMK_3D);
  if (!b) return 0;
  if (!ApplyBuffer3D(b, p)) return 0;
  Commit3D();
  Clear();
  if (!PlayBuffer(b, playFlags, software ? 0x3 : 0)) return 0;
  lastInstance_ = IndexOf(b);
  Trace("Playing DS 3D sound buffer at %x. Sound instance=%d", static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)),
        lastInstance_);
  return 1;
}

int CSoundManager::PlaySound3DInstance(CSMSound* s, CSM3DParams* p, DWORD playFlags, int32_t* instance) {
  Clear();
  if (!instance) return Fail(-1360, 4);
  *instance = 0;
  if (!PlaySound3D(s, p, playFlags | CSMB_EXCLUDED | CSMB_RESERVED)) return 0;
  *instance = lastInstance_;
  return 1;
}

#define CSM_LISTENER_READY()                                                   \
  CSM_3D_READY();                                                              \
  if (listener_.tag != CSM_TAG_LISTENER || !listener_.listener) return Fail(-1390, 0)

int CSoundManager::SetListenerPosition(float x, float y, float z) {
  CSM_LISTENER_READY();
  float v[3] = {x, y, z};
  ConvertVector(v);
  listener_.params.vPosition = {v[0], v[1], v[2]};
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::SetListenerVelocity(float x, float y, float z) {
  CSM_LISTENER_READY();
  float v[3] = {x, y, z};
  ConvertVector(v);
  listener_.params.vVelocity = {v[0], v[1], v[2]};
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz) {
  CSM_LISTENER_READY();
  float f[3] = {fx, fy, fz}, t[3] = {tx, ty, tz};
  ConvertVector(f);
  ConvertVector(t);
  listener_.params.vOrientFront = {f[0], f[1], f[2]};
  listener_.params.vOrientTop = {t[0], t[1], t[2]};
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::SetListenerDistanceFactor(float f) {
  CSM_LISTENER_READY();
  listener_.params.flDistanceFactor = f;
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::SetListenerRolloffFactor(float f) {
  CSM_LISTENER_READY();
  listener_.params.flRolloffFactor = f;
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::SetListenerDopplerFactor(float f) {
  CSM_LISTENER_READY();
  listener_.params.flDopplerFactor = f;
  listenerDirty_ = 1;
  return 1;
}

int CSoundManager::ResetListener() {
  CSM_LISTENER_READY();
  ResetListenerValues();
  return 1;
}

int CSoundManager::Commit3D() {
  CSM_LISTENER_READY();
  if (openFlags_ & CSM_OPEN_SOFTWARE_3D) {
    for (CSMBuffer* b : pool_)
      if (b && b->buffer && (b->flags & CSMB_SOFTWARE_3D)) Emulate3D(b);
    Clear();
    return 1;
  }
  if (listenerDirty_) {
    const HRESULT hr = listener_.listener->SetAllParameters(&listener_.params, DS3D_IMMEDIATE);
    if (FAILED(hr)) return Fail(-1390, static_cast<DWORD>(hr));
    listenerDirty_ = 0;
  }
  if (!(eaxState_ & 1) && (eaxState_ & 2) && reverbDirty_) {
    for (CSMBuffer* b : pool_) {
      if (!b || !b->buffer3d) continue;
      if (b->properties) {
        EaxListenerReverb reverb{listener_.reverbEnvironment, listener_.reverbVolume, listener_.reverbDecayTime,
                                 listener_.reverbDamping};
        const HRESULT hr =
            b->properties->Set(DSPROPSETID_EAX_ReverbProperties, 0, nullptr, 0, &reverb, sizeof reverb);
        if (FAILED(hr)) return Fail(-1310, static_cast<DWORD>(hr));
        reverbDirty_ = 0;
      }
      break;
    }
  }
  return 1;
}

int CSoundManager::SetReverb(DWORD environment, float volume, float decay, float damping) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  listener_.reverbEnvironment = environment;
  listener_.reverbVolume = volume;
  listener_.reverbDecayTime = decay;
  listener_.reverbDamping = damping;
  reverbDirty_ = 1;
  return 1;
}

int CSoundManager::SetReverbEnvironment(DWORD environment) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  listener_.reverbEnvironment = environment;
  reverbDirty_ = 1;
  return 1;
}

int CSoundManager::SetReverbVolume(float volume) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  listener_.reverbVolume = volume;
  reverbDirty_ = 1;
  return 1;
}

int CSoundManager::SetReverbDecayTime(float decay) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  listener_.reverbDecayTime = decay;
  reverbDirty_ = 1;
  return 1;
}

int CSoundManager::SetReverbDamping(float damping) {
  Clear();
  if (!opened_) return Fail(-1060, 0);
  listener_.reverbDamping = damping;
  reverbDirty_ = 1;
  return 1;
}

int CSoundManager::SetBufferReverbMix(CSMBuffer* b, float mix) {
  CSM_3D_READY();
  if (BadBuffer(b, 1)) return 0;
  if ((eaxState_ & 1) || !(eaxState_ & 4) || !b->properties) return 0;
  const HRESULT hr = b->properties->Set(DSPROPSETID_EAXBUFFER_ReverbProperties, 1, nullptr, 0, &mix, sizeof mix);
  return FAILED(hr) ? Fail(-1310, static_cast<DWORD>(hr)) : 1;
}

int CSoundManager::SetSoundReverbMix(CSMSound* s, float mix) {
  return ForSound(s, [this, mix](CSMBuffer* b) { return SetBufferReverbMix(b, mix); });
}

int CSoundManager::SetInstanceReverbMix(int32_t instance, float mix) {
  return ForInstance(instance, [this, mix](CSMBuffer* b) { return SetBufferReverbMix(b, mix); });
}

int CSoundManager::GetEAXLevel() const {
  if (eaxState_ & 1) return -1;
  return ((eaxState_ & 2) ? 1 : 0) + ((eaxState_ & 4) ? 1 : 0);
}

void CSoundManager::Emulate3D(CSMBuffer* b) {
  const D3DVECTOR& L = listener_.params.vPosition;
  const D3DVECTOR& F = listener_.params.vOrientFront;
  const DS3DBUFFER& p = b->params3d.params;
  const float dx = p.vPosition.x - L.x, dy = p.vPosition.y - L.y, dz = p.vPosition.z - L.z;
  float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  float fx = F.x, fz = F.z;
  if (fx == 0.0f && fz == 0.0f) fx = 1.0f;
  const float h = std::sqrt(fx * fx + fz * fz);
  const float side = dx * (-fz / h) + dz * (fx / h);
  if (dist == 0.0f) dist = 0.00005f;
  const float ux = -dx / dist, uz = -dz / dist;
  const float behind = (fx / h) * ux + (fz / h) * uz;
  const float dmin = p.flMinDistance, dmax = p.flMaxDistance;
  float volume;
  if (dist < dmin) volume = 100.0f;
  else if (dist < dmax) volume = dmin * 100.0f / dist;
  else if (dmax != 0.0f) volume = dmin * 100.0f / dmax;
  else volume = 0.0f;
  if (behind > 0.0f) volume *= 0.95f;
  float pan = -100.0f * side / dist;
  // Out-of-range parameters (a minimum distance above the maximum, say) must
  // not reach the buffer as an invalid volume or pan.
  if (!std::isfinite(volume)) volume = 0.0f;
  if (!std::isfinite(pan)) pan = 0.0f;
  volume = std::fmin(std::fmax(volume, 0.0f), 100.0f);
  pan = std::fmin(std::fmax(pan, -100.0f), 100.0f);
  SetBufferVolume(b, static_cast<int32_t>(volume));
  SetBufferPan(b, static_cast<int32_t>(pan));
}
