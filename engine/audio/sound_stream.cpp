// Position notifications and streams: long sounds play through one circular
// pool buffer that is refilled segment by segment as the play cursor passes
// the end of each segment.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "engine/audio/sound_manager.h"

namespace {
std::atomic<DWORD> g_lastPoll{0};
std::atomic<bool> g_polled{false};
}  // namespace

int CSoundManager::SetNotifications(CSMBuffer* b, int32_t count, CSMNotification* entries) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  if (count <= 0) return Fail(-1360, 2);
  if (!entries) return Fail(-1360, 3);
  std::lock_guard lock(notifyLock_);
  if (b->notifySet) RemoveNotifications(b);
  std::stable_sort(entries, entries + count,
                   [](const CSMNotification& x, const CSMNotification& y) { return x.position < y.position; });
  try {
    b->entries.assign(entries, entries + count);
  } catch (const std::bad_alloc&) {
    return Fail(-1130, 0);
  }
  for (auto& e : b->entries) {
    e.value = e.position;
    if (e.position > 0 && (e.flags & CSMN_PERCENT)) {
      if (!b->owner || !b->owner->format) {
        b->entries.clear();
        return Fail(-1450, 0);
      }
      const uint64_t bytes = static_cast<uint64_t>(e.position) * b->owner->dataSize / 100;
      e.position = static_cast<DWORD>(bytes) - b->owner->format->nBlockAlign;
      e.flags &= ~CSMN_BYTES;
    }
  }
  b->nextIndex = 0;
  b->manager = this;
  b->stopEvent.store(false);
  b->notifySet = true;
  if (openFlags_ & CSM_OPEN_POLLED) {
    if (openFlags_ & CSM_OPEN_TIMERS) {
      b->timerId = timeSetEvent(notifyPeriod_ ? notifyPeriod_ : 1, 0, &CSoundManager::TimerProc,
                                reinterpret_cast<DWORD_PTR>(b), TIME_PERIODIC);
      if (!b->timerId) {
        b->entries.clear();
        b->notifySet = false;
        return Fail(-1340, 0);
      }
    }
  } else {
    if (b->worker.joinable()) {
      if (b->worker.get_id() == std::this_thread::get_id()) b->worker.detach();
      else b->worker.join();
    }
    b->threadEnded.store(false);
    try {
      b->worker = std::thread(&CSoundManager::WorkerMain, b);
    } catch (...) {
      b->entries.clear();
      b->notifySet = false;
      return Fail(-1340, 0);
    }
  }
  return 1;
}

// Under the notification lock.
void CSoundManager::RemoveNotifications(CSMBuffer* b) {
  if (b->timerId) {
    timeKillEvent(b->timerId);
    b->drainTimerId = b->timerId;
    b->timerId = 0;
  }
  b->stopEvent.store(false);
  if (b->buffer) b->buffer->Stop();
  b->entries.clear();
  b->nextIndex = 0;
  b->notifySet = false;
  b->flags &= ~CSMB_NOTIFY;
}

int CSoundManager::EndNotifications(CSMBuffer* b) {
  Clear();
  if (BadBuffer(b, 1)) return 0;
  b->stopEvent.store(true);
  // A worker that ends its own list leaves the thread object joinable: the
  // record's release joins it from the owner's thread.
  if (!(openFlags_ & CSM_OPEN_POLLED) && b->worker.joinable() && b->worker.get_id() != std::this_thread::get_id())
    b->worker.join();
  UINT drain = 0;
  {
    std::lock_guard lock(notifyLock_);
    if (b->notifySet) RemoveNotifications(b);
    drain = b->drainTimerId;
  }
  // Outside the lock: a callback that started before the kill may be waiting
  // for it, and finds the list gone.
  winmm::WaitTimerIdle(drain);
  return 1;
}

void CSoundManager::CheckNotifications(CSMBuffer* b) {
  std::unique_lock lock(notifyLock_);
  if (!b->buffer || !b->notifySet || b->entries.empty()) return;
  DWORD play = 0;
  if (FAILED(b->buffer->GetCurrentPosition(&play, nullptr))) return;
  const int32_t count = static_cast<int32_t>(b->entries.size());
  int32_t i = b->nextIndex;
  if (i < 0 || i >= count) return;
  const int32_t previous = i == 0 ? count - 1 : i - 1;
  const int32_t gap = static_cast<int32_t>(b->entries[static_cast<size_t>(i)].position -
                                           b->entries[static_cast<size_t>(previous)].position);
  const int32_t ahead = static_cast<int32_t>(b->entries[static_cast<size_t>(i)].position - play);
  if (!(ahead < 0 || (ahead > gap && gap > 0))) return;
  const CSMNotification entry = b->entries[static_cast<size_t>(i)];
  if (entry.callback) entry.callback(this, b, entry.user, entry.value);
  if (b->notifySet && !b->entries.empty()) {
    // The callback may have removed the list (a stop of its own buffer).
    b->nextIndex = i + 1;
    if (b->nextIndex >= static_cast<int32_t>(b->entries.size())) {
      const bool stopped = b->stopEvent.exchange(false);
      if ((b->flags & CSMB_LOOP) && !stopped) {
        b->nextIndex = 0;
      } else if (openFlags_ & CSM_OPEN_POLLED) {
        RemoveNotifications(b);
      }
    }
  }
  if (b->onceSound && (openFlags_ & CSM_OPEN_POLLED)) FreeOnceSound(b);  // the last use of b
}

void CSoundManager::TimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* b = reinterpret_cast<CSMBuffer*>(user);
  if (b->manager) b->manager->CheckNotifications(b);
}

void CSoundManager::WorkerMain(CSMBuffer* b) {
  CSoundManager* m = b->manager;
  for (;;) {
    {
      std::lock_guard lock(m->notifyLock_);
      if (!b->notifySet || b->nextIndex == static_cast<int32_t>(b->entries.size())) break;
    }
    if (b->stopEvent.load()) break;
    m->CheckNotifications(b);
    if (b->onceSound) {
      // The sound's freeing releases this very record: leave the thread
      // object behind first.
      b->worker.detach();
      b->threadEnded.store(true);
      std::lock_guard lock(m->notifyLock_);
      m->FreeOnceSound(b);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m->notifyPeriod_ ? m->notifyPeriod_ : 1));
  }
  b->threadEnded.store(true);
}

int CSoundManager::PollNotifications() {
  Clear();
  const DWORD now = timeGetTime();
  if (!g_polled.exchange(true)) g_lastPoll.store(now);
  if (now - g_lastPoll.load() < notifyPeriod_) return 1;
  g_lastPoll.store(now);
  for (size_t i = 0; i < pool_.size(); ++i) {
    CSMBuffer* b = pool_[i];
    if (b && (b->flags & CSMB_NOTIFY)) CheckNotifications(b);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Streams

void CSoundManager::StreamRefill(CSoundManager* m, CSMBuffer* b, void* user, DWORD value) {
  auto* st = static_cast<CSMStream*>(user);
  if (st->callbacks.segment) st->callbacks.segment(m, st, st->user);
  const DWORD now = timeGetTime();
  if (now - st->lastRefill > st->bufferDuration) b->buffer->SetCurrentPosition(value);
  st->lastRefill = now;
  const DWORD size = st->segmentSize;
  DWORD n = size;
  if (st->dataSize - st->readSoFar < size) n = st->readSoFar < st->dataSize ? st->dataSize - st->readSoFar : 0;
  uint8_t* segment = st->segment.data();
  if (n > 0 && !st->read(segment, n, st->user)) {
    b->stopEvent.store(true);
    return;
  }
  if (n == size) {
    st->readSoFar += n;
  } else if (st->flags & CSMST_LOOPING) {
    if (st->callbacks.loop) st->callbacks.loop(m, st, st->user);
    st->seek(static_cast<LONG>(st->dataStart), 1, st->user);
    if (!st->read(segment + n, size - n, st->user)) {
      b->stopEvent.store(true);
      return;
    }
    st->readSoFar = size - n;
  } else {
    st->readSoFar += n;
    std::memset(segment + n, 0, size - n);
  }
  if (!m->WriteBuffer(b, value + 1 - size, size, segment)) b->stopEvent.store(true);
}

void CSoundManager::StreamEnd(CSoundManager* m, CSMBuffer* b, void* user, DWORD) {
  auto* st = static_cast<CSMStream*>(user);
  if (st->flags & CSMST_LOOPING) return;
  if (--st->passesLeft < 0) {
    b->stopEvent.store(true);
    b->buffer->Stop();
    if (st->callbacks.end) st->callbacks.end(m, st, st->user);
  }
}

int CSoundManager::OpenStream(const char* name, DWORD flags, CSMStream** out, CSMOpenFn open, CSMReadFn read,
                              CSMSeekFn seek, CSMCloseFn close, void* user) {
  Clear();
  if (!Ready()) return 0;
  return OpenStreamImpl(name, nullptr, flags, out, open, read, seek, close, user);
}

int CSoundManager::OpenStream3D(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out, CSMOpenFn open,
                                CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user) {
  Clear();
  if (!Ready()) return 0;
  if (!(openFlags_ & CSM_OPEN_3D)) return Fail(-1320, 0);
  if (!params || params->tag != CSM_TAG_3DPARAMS) return Fail(-1360, 2);
  return OpenStreamImpl(name, params, flags, out, open, read, seek, close, user);
}

int CSoundManager::OpenStreamEx(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out, CSMOpenFn open,
                                CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user,
                                const CSMStreamCallbacks* callbacks) {
  const int ok = params ? OpenStream3D(name, params, flags, out, open, read, seek, close, user)
                        : OpenStream(name, flags, out, open, read, seek, close, user);
  if (ok && callbacks && out && *out) {
    std::lock_guard lock(notifyLock_);
    (*out)->callbacks = *callbacks;
  }
  return ok;
}

int CSoundManager::OpenStreamImpl(const char* name, CSM3DParams* params, DWORD flags, CSMStream** out,
                                  CSMOpenFn open, CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, void* user) {
  if (!name) return Fail(-1360, 1);
  if (!out) return Fail(-1360, 3);
  *out = nullptr;
  if (!open || !read || !seek || !close) return Fail(-1360, 4);
  auto* st = new (std::nothrow) CSMStream;
  if (!st) return Fail(-1120, 0);
  st->open = open;
  st->read = read;
  st->seek = seek;
  st->close = close;
  st->user = user;
  st->flags = flags;
  DWORD size = 0, rate = 0, bits = 0, channels = 0;
  if (!open(name, &size, &rate, &bits, &channels, user)) {
    delete st;
    return Fail(-1370, 0);
  }
  const DWORD frameBytes = (bits / 8) * channels;
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < 100 || rate > 100000) {
    // A format no buffer could play: the reader described nothing usable.
    close(user);
    delete st;
    return Fail(-1370, 0);
  }
  st->dataSize = size;
  if (flags & CSMST_OWN_SEGMENTS) {
    st->segmentCount = streamSegmentCount_;
    st->segmentSize = streamSegmentSize_;
  } else {
    st->segmentCount = 32;
    st->segmentSize = ((frameBytes * rate + 31) / 32 + 3) / 4 * 4;
  }
  const uint64_t bufferSize64 = static_cast<uint64_t>(st->segmentCount) * st->segmentSize;
  if (st->segmentCount == 0 || st->segmentSize < 2 * frameBytes || bufferSize64 > 0x7FFFFFFF) {
    close(user);
    delete st;
    return Fail(-1360, 2);
  }
  const DWORD bufferSize = static_cast<DWORD>(bufferSize64);
  st->bufferDuration = static_cast<DWORD>(static_cast<uint64_t>(bufferSize) * 1000 / (frameBytes * rate));

  if (size < bufferSize) {
    close(user);
    auto* sound = new (std::nothrow) CSMSound;
    if (!sound) {
      delete st;
      return Fail(-1120, 0);
    }
    const DWORD playFlags = flags | ((flags & CSMST_LOOPING) ? CSMB_LOOP : 0);
    const bool ok = LoadSoundUser(name, sound, open, read, close, user, 0) &&
                    (params ? PlaySound3D(sound, params, playFlags) : PlaySound(sound, playFlags));
    if (!ok) {
      const int32_t code = error_;
      const DWORD detail = detail_;
      if (sound->tag == CSM_TAG_SOUND) FreeSound(sound);
      delete sound;
      delete st;
      return Fail(code, detail);
    }
    st->sound = sound;
    *out = st;
    return 1;
  }

  DWORD kind = CSMK_2D | CSMK_NOTIFY;
  if (params) kind = (openFlags_ & CSM_OPEN_SOFTWARE_3D) ? (CSMK_2D | CSMK_NOTIFY | CSMK_SOFTWARE_3D)
                                                         : (CSMK_3D | CSMK_NOTIFY);
  auto fail = [&](int32_t code, DWORD detail) {
    close(user);
    if (st->buffer) {
      ReleaseBuffer(st->buffer);
      const int32_t index = IndexOf(st->buffer);
      if (index >= 0) {
        std::lock_guard lock(notifyLock_);
        pool_[static_cast<size_t>(index)] = nullptr;
      }
      DeleteRecord(st->buffer);
    }
    delete st;
    return Fail(code, detail);
  };
  CSMBuffer* b = CreateRawBuffer(bufferSize, rate, bits, channels, kind);
  if (!b) return fail(error_, detail_);
  st->buffer = b;
  b->flags |= CSMB_STREAM | CSMB_EXCLUDED;
  const LONG start = seek(0, 2, user);
  st->dataStart = start < 0 ? 0 : static_cast<DWORD>(start);
  std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[bufferSize]);
  if (!first) return fail(-1120, 0);
  if (!read(first.get(), bufferSize, user)) return fail(-1110, 0);
  st->readSoFar = bufferSize;
  try {
    st->segment.assign(st->segmentSize, 0);
  } catch (const std::bad_alloc&) {
    return fail(-1120, 0);
  }
  std::vector<CSMNotification> entries(st->segmentCount + 1);
  for (DWORD k = 1; k <= st->segmentCount; ++k) {
    auto& e = entries[k - 1];
    e.flags = CSMN_BYTES;
    e.position = k * st->segmentSize - 1;
    e.callback = &CSoundManager::StreamRefill;
    e.user = st;
  }
  DWORD endPosition = size % bufferSize;
  const DWORD align = frameBytes;
  for (DWORD k = 1; k <= st->segmentCount; ++k) {
    const DWORD segmentEntry = k * st->segmentSize - 1;
    if (!params) {
      if (endPosition / align == segmentEntry / align) endPosition = (segmentEntry / align - 1) * align;
    } else if (endPosition == segmentEntry) {
      endPosition -= 1;
    }
  }
  auto& end = entries[st->segmentCount];
  end.flags = CSMN_BYTES;
  end.position = endPosition;
  end.callback = &CSoundManager::StreamEnd;
  end.user = st;
  st->passesLeft = static_cast<int32_t>(size / bufferSize);
  if (!WriteBuffer(b, 0, bufferSize, first.get())) return fail(error_, detail_);
  if (flags & CSMST_LOOP) {
    st->flags |= CSMST_LOOPING;
    b->flags |= CSMST_LOOPING;
  }
  if (!SetNotifications(b, static_cast<int32_t>(entries.size()), entries.data())) return fail(error_, detail_);
  if (params) {
    ApplyBuffer3D(b, params);
    Commit3D();
    Clear();
  }
  st->lastRefill = timeGetTime();
  if (!PlayBuffer(b, flags | CSMB_LOOP, 0)) {
    const int32_t code = error_;
    const DWORD detail = detail_;
    EndNotifications(b);
    return fail(code, detail);
  }
  if (!params) Trace("Streaming file %s : %x", name, static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)));
  *out = st;
  return 1;
}

int CSoundManager::CloseStream(CSMStream* st) {
  Clear();
  if (BadStream(st, 1)) return 0;
  StopStream(st);
  if (st->sound) {
    FreeSound(st->sound);
    delete st->sound;
    st->sound = nullptr;
  } else if (CSMBuffer* b = st->buffer) {
    EndNotifications(b);
    st->close(st->user);
    ReleaseBuffer(b);
    const int32_t index = IndexOf(b);
    if (index >= 0) {
      std::lock_guard lock(notifyLock_);
      pool_[static_cast<size_t>(index)] = nullptr;
    }
    DeleteRecord(b);
    st->buffer = nullptr;
  }
  if ((st->flags & CSMST_OWNS_USER) && st->user && st->userFree) st->userFree(st->user);
  st->tag = 0;
  delete st;
  Clear();
  return 1;
}

int CSoundManager::GetStreamDataSize(CSMStream* st, DWORD* bytes) {
  Clear();
  if (BadStream(st, 1)) return 0;
  if (!bytes) return Fail(-1360, 2);
  *bytes = st->dataSize;
  return 1;
}

int CSoundManager::GetStreamReadPosition(CSMStream* st, DWORD* bytes) {
  Clear();
  if (BadStream(st, 1)) return 0;
  if (!bytes) return Fail(-1360, 2);
  std::lock_guard lock(notifyLock_);
  *bytes = st->readSoFar;
  return 1;
}

int CSoundManager::FillStreamRecord(CSMStream* st, const CSMStreamDescription* d) {
  Clear();
  if (BadStream(st, 1)) return 0;
  if (!d) return Fail(-1360, 2);
  std::lock_guard lock(notifyLock_);
  st->dataStart = d->dataStart;
  st->dataSize = d->dataSize;
  st->readSoFar = d->readSoFar;
  st->open = d->open;
  st->read = d->read;
  st->seek = d->seek;
  st->close = d->close;
  st->user = d->user;
  st->callbacks = d->callbacks;
  return 1;
}

int CSoundManager::SetStreamSegments(DWORD count, DWORD size) {
  Clear();
  streamSegmentCount_ = count;
  streamSegmentSize_ = size;
  return 1;
}

#define CSM_STREAM_FORM(call_sound, call_buffer)          \
  Clear();                                                \
  if (BadStream(st, 1)) return 0;                         \
  if (st->sound) return call_sound;                       \
  if (st->buffer) return call_buffer;                     \
  return Fail(-1360, 1)

int CSoundManager::StopStream(CSMStream* st) { CSM_STREAM_FORM(StopSound(st->sound), StopBuffer(st->buffer)); }
int CSoundManager::PauseStream(CSMStream* st) { CSM_STREAM_FORM(PauseSound(st->sound), PauseBuffer(st->buffer)); }
int CSoundManager::ResumeStream(CSMStream* st) { CSM_STREAM_FORM(ResumeSound(st->sound), ResumeBuffer(st->buffer)); }
int CSoundManager::SetStreamVolume(CSMStream* st, int32_t v) {
  CSM_STREAM_FORM(SetSoundVolume(st->sound, v), SetBufferVolume(st->buffer, v));
}
int CSoundManager::SetStreamPan(CSMStream* st, int32_t p) {
  CSM_STREAM_FORM(SetSoundPan(st->sound, p), SetBufferPan(st->buffer, p));
}
int CSoundManager::SetStreamFrequency(CSMStream* st, DWORD f) {
  CSM_STREAM_FORM(SetSoundFrequency(st->sound, f), SetBufferFrequency(st->buffer, f));
}
int CSoundManager::IsStreamPlaying(CSMStream* st) {
  CSM_STREAM_FORM(IsSoundPlaying(st->sound), IsBufferPlaying(st->buffer));
}
int CSoundManager::GetStreamFormat(CSMStream* st, CSMBufferFormat* out) {
  Clear();
  if (BadStream(st, 1)) return 0;
  if (st->sound) {
    for (int32_t instance : st->sound->slots)
      if (CSMBuffer* b = GetPoolBuffer(instance); b && b->owner == st->sound) return GetBufferFormat(b, out);
    return 0;
  }
  return st->buffer ? GetBufferFormat(st->buffer, out) : Fail(-1360, 1);
}
#undef CSM_STREAM_FORM
