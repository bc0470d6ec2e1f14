#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/audio/sound_manager.h"
#include "tests/engine/audio/audio_test_support.h"

using namespace audiotest;

namespace {

class StreamTest : public AudioFixture {
 protected:
  // Renders in small steps, checking the stream's notifications after each
  // as the polling entry point would, and returns the left channel.
  std::vector<int16_t> Play(CSoundManager& m, CSMBuffer* b, int frames, int step = 128) {
    std::vector<int16_t> left;
    for (int done = 0; done < frames; done += step) {
      auto out = Render(step);
      for (int i = 0; i < step; ++i) left.push_back(out[static_cast<size_t>(2 * i)]);
      for (int k = 0; k < 3; ++k) m.CheckNotifications(b);
    }
    return left;
  }
};

TEST_F(StreamTest, SegmentSizesAndBufferLengthsFollowTheFormat) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  struct Case {
    DWORD rate, bits, channels, segment, buffer, duration;
  } cases[] = {
      {22050, 16, 2, 2760, 88320, 1001},
      {44100, 16, 2, 5516, 176512, 1000},
      {11025, 8, 1, 348, 11136, 1010},
      {22050, 16, 1, 1380, 44160, 1001},
  };
  for (const auto& c : cases) {
    MemorySound mem;
    mem.rate = c.rate;
    mem.bits = c.bits;
    mem.channels = c.channels;
    mem.data.assign(c.buffer * 2, 0);
    CSMStream* st = nullptr;
    ASSERT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem),
              1)
        << m.GetErrorText();
    EXPECT_EQ(st->segmentSize, c.segment);
    EXPECT_EQ(st->segmentCount, 32u);
    EXPECT_EQ(st->bufferDuration, c.duration);
    CSMBufferFormat format{};
    ASSERT_EQ(m.GetStreamFormat(st, &format), 1);
    EXPECT_EQ(format.caps.dwBufferBytes, c.buffer);
    EXPECT_EQ(format.format.nSamplesPerSec, c.rate);
    EXPECT_EQ(m.CloseStream(st), 1);
    EXPECT_EQ(mem.closes, 1);
  }
  // The manager's own segments with stream flag 0x20.
  m.SetStreamSegments(4, 1000);
  MemorySound mem;
  mem.data.assign(10000, 0);
  CSMStream* st = nullptr;
  ASSERT_EQ(m.OpenStream("s", CSMST_OWN_SEGMENTS, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                         &MemorySound::Close, &mem),
            1);
  EXPECT_EQ(st->segmentSize, 1000u);
  EXPECT_EQ(st->buffer->entries.size(), 5u);
  m.CloseStream(st);
}

TEST_F(StreamTest, ShortFilesLoadWholeAndFullBuffersStream) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  const DWORD buffer = 44160;  // 22050 Hz 16-bit mono
  struct Case {
    DWORD size;
    bool whole;
  } cases[] = {{buffer - 2, true}, {buffer, false}};
  for (const auto& c : cases) {
    MemorySound mem;
    mem.data = Ramp16(c.size / 2);
    CSMStream* st = nullptr;
    ASSERT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem),
              1);
    if (c.whole) {
      EXPECT_NE(st->sound, nullptr);
      EXPECT_EQ(st->buffer, nullptr);
      EXPECT_EQ(m.IsStreamPlaying(st), 1);
    } else {
      ASSERT_NE(st->buffer, nullptr);
      EXPECT_EQ(st->passesLeft, 1);
      EXPECT_EQ(st->buffer->entries.front().position, 0u);
      EXPECT_NE(st->buffer->flags & CSMB_STREAM, 0u);
    }
    EXPECT_EQ(m.CloseStream(st), 1);
  }
  EXPECT_EQ(m.GetBufferBytes(), 0u);
}

struct Fired {
  std::vector<DWORD> values;
};
void Record(CSoundManager*, CSMBuffer*, void* user, DWORD value) { static_cast<Fired*>(user)->values.push_back(value); }

TEST_F(StreamTest, NotificationsAreSortedAndFireInPositionOrder) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  CSMBuffer* b = m.CreateRawBuffer(2000, 22050, 16, 1, CSMK_2D | CSMK_NOTIFY);
  ASSERT_NE(b, nullptr);
  Fired fired;
  CSMNotification entries[3] = {{CSMN_BYTES, 300, &Record, &fired, 0},
                                {CSMN_BYTES, 100, &Record, &fired, 0},
                                {CSMN_BYTES, 200, &Record, &fired, 0}};
  ASSERT_EQ(m.SetNotifications(b, 3, entries), 1);
  EXPECT_EQ(entries[0].position, 100u);
  EXPECT_EQ(entries[2].position, 300u);
  ASSERT_EQ(m.PlayBuffer(b, 0, 0), 1);
  for (int i = 0; i < 10; ++i) {
    Render(32);
    m.CheckNotifications(b);
  }
  EXPECT_EQ(fired.values, (std::vector<DWORD>{100, 200, 300}));
  // A percentage needs a sound that owns the buffer.
  CSMNotification percent{CSMN_PERCENT, 50, &Record, &fired, 0};
  EXPECT_EQ(m.SetNotifications(b, 1, &percent), 0);
  EXPECT_EQ(m.GetErrorCode(), -1450);
  EXPECT_EQ(m.SetNotifications(b, 0, &percent), 0);
  EXPECT_EQ(m.GetErrorDetail(), 2u);
}

TEST_F(StreamTest, LoopingStreamIsContinuousAcrossTheWrap) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  MemorySound mem;
  const size_t samples = 44160 / 2 * 5 / 2 + 77;  // 2.5 buffers, ending inside a segment
  mem.data = Ramp16(samples);
  static int loops;
  loops = 0;
  CSMStreamCallbacks callbacks{};
  callbacks.loop = [](CSoundManager*, CSMStream*, void*) { ++loops; };
  CSMStream* st = nullptr;
  ASSERT_EQ(m.OpenStreamEx("s", nullptr, CSMST_LOOP, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem, &callbacks),
            1);
  const int seeksAfterOpen = mem.seeks;
  auto left = Play(m, st->buffer, static_cast<int>(samples * 3));
  ASSERT_GE(left.size(), samples * 3);
  for (size_t k = 0; k < samples * 3; ++k) {
    int16_t expected;
    std::memcpy(&expected, &mem.data[(k % samples) * 2], 2);
    ASSERT_EQ(left[k], expected) << "sample " << k;
  }
  EXPECT_EQ(m.IsStreamPlaying(st), 1);
  // The reader runs one buffer ahead of the cursor: 3 passes heard are 8.5
  // buffers read, three wraps of the file, each with its callback and seek.
  EXPECT_EQ(loops, 3);
  EXPECT_EQ(mem.seeks - seeksAfterOpen, 3);
  m.CloseStream(st);
}

TEST_F(StreamTest, NonLoopingStreamStopsAfterItsLastPass) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  MemorySound mem;
  const size_t samples = 44160 / 2 * 5 / 2;  // 2.5 buffers
  mem.data = Ramp16(samples);
  static int ends;
  ends = 0;
  CSMStreamCallbacks callbacks{};
  callbacks.end = [](CSoundManager*, CSMStream*, void*) { ++ends; };
  CSMStream* st = nullptr;
  ASSERT_EQ(m.OpenStreamEx("s", nullptr, 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem, &callbacks),
            1);
  EXPECT_EQ(st->passesLeft, 2);
  auto left = Play(m, st->buffer, static_cast<int>(samples + 4000));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(st->passesLeft, -1);
  EXPECT_EQ(m.IsStreamPlaying(st), 0);
  for (size_t k = 0; k + 200 < samples; ++k) {
    int16_t expected;
    std::memcpy(&expected, &mem.data[k * 2], 2);
    ASSERT_EQ(left[k], expected) << "sample " << k;
  }
  // What follows the data is silence.
  for (size_t k = samples; k < left.size(); ++k) ASSERT_EQ(left[k], 0) << k;
  EXPECT_EQ(m.CloseStream(st), 1);
}

TEST_F(StreamTest, BadReadersAndRecordsFailCleanly) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  MemorySound mem;
  mem.data = Ramp16(100000);
  CSMStream* st = nullptr;
  EXPECT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, nullptr, &MemorySound::Close, &mem), 0);
  EXPECT_EQ(m.GetErrorDetail(), 4u);
  mem.failOpen = true;
  EXPECT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                         &MemorySound::Close, &mem),
            0);
  EXPECT_EQ(m.GetErrorCode(), -1370);
  mem.failOpen = false;
  mem.failReads = true;
  EXPECT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                         &MemorySound::Close, &mem),
            0);
  EXPECT_EQ(m.GetErrorCode(), -1110);
  EXPECT_EQ(m.GetBufferBytes(), 0u);
  mem.failReads = false;
  mem.bits = 12;  // a format nothing can play
  EXPECT_EQ(m.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                         &MemorySound::Close, &mem),
            0);
  CSMStream bad;
  bad.tag = 0;
  EXPECT_EQ(m.CloseStream(&bad), 0);
  EXPECT_EQ(m.GetErrorCode(), -1360);
}

// The game's mode: a periodic multimedia timer per notified buffer.
TEST_F(StreamTest, TimerDrivenStreamClosesWhileItsTimerRuns) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED | CSM_OPEN_TIMERS);
  m.SetNotifyPeriod(1);
  for (int round = 0; round < 20; ++round) {
    MemorySound mem;
    mem.data = Ramp16(44160);
    CSMStream* st = nullptr;
    ASSERT_EQ(m.OpenStream("s", CSMST_LOOP, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem),
              1);
    std::atomic<bool> done{false};
    std::thread mixer([&] {
      while (!done.load()) {
        Render(512);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
    EXPECT_EQ(m.CloseStream(st), 1);
    done.store(true);
    mixer.join();
    EXPECT_EQ(mem.closes, 1);
  }
  EXPECT_EQ(m.GetBufferBytes(), 0u);
}

// Worker threads (managers without 0x40) and timers (0x40 + 0x80) check
// from their own threads; a play-once sound is freed there, after its check.
TEST_F(StreamTest, PlayOnceIsFreedByWorkerThreadsAndTimers) {
  for (DWORD mode : {0u, static_cast<DWORD>(CSM_OPEN_POLLED | CSM_OPEN_TIMERS)}) {
    CSoundManager& m = Open(CSM_OPEN_2D | mode);
    m.SetNotifyPeriod(1);
    MemorySound mem;
    mem.data = Ramp16(300);
    ASSERT_EQ(m.PlaySoundOnce("once", &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem), 1);
    const int32_t instance = m.GetLastInstance();
    bool freed = false;
    for (int i = 0; i < 400 && !freed; ++i) {
      Render(64);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      freed = m.GetPoolBuffer(instance) == nullptr;
    }
    EXPECT_TRUE(freed) << "mode " << mode;
    // A second one still playing when the manager closes goes with it.
    ASSERT_EQ(m.PlaySoundOnce("once", &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem), 1);
    EXPECT_EQ(m.Close(), 1);
  }
}

TEST_F(StreamTest, WorkerThreadEndsWithItsList) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  m.SetNotifyPeriod(1);
  CSMBuffer* b = m.CreateRawBuffer(2000, 22050, 16, 1, CSMK_2D | CSMK_NOTIFY);
  ASSERT_NE(b, nullptr);
  static std::atomic<int> calls;
  calls = 0;
  CSMNotification entries[2] = {{CSMN_BYTES, 400, [](CSoundManager*, CSMBuffer*, void*, DWORD) { ++calls; }, nullptr, 0},
                                {CSMN_BYTES, 800, [](CSoundManager*, CSMBuffer*, void*, DWORD) { ++calls; }, nullptr, 0}};
  ASSERT_EQ(m.SetNotifications(b, 2, entries), 1);
  ASSERT_EQ(m.PlayBuffer(b, 0, 0), 1);
  for (int i = 0; i < 200 && !b->threadEnded.load(); ++i) {
    Render(32);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(b->threadEnded.load());
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(m.EndNotifications(b), 1);
  EXPECT_FALSE(b->notifySet);
}

TEST_F(StreamTest, ThreeDStreamsFollowTheirSource) {
  {
    // Software 3D: a short file becomes a sound, and moving the stream's
    // source moves that sound.
    CSoundManager& m = Open(CSM_OPEN_3D | CSM_OPEN_SOFTWARE_3D | CSM_OPEN_POLLED);
    MemorySound mem;
    mem.data = Ramp16(1000);
    CSM3DParams p;
    ASSERT_EQ(m.Set3DDefaults(&p), 1);
    CSMStream* st = nullptr;
    ASSERT_EQ(m.OpenStream3D("s", &p, 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                             &MemorySound::Close, &mem),
              1);
    ASSERT_NE(st->sound, nullptr);
    m.Set3DPosition(&p, 10, 0, 0);
    ASSERT_EQ(m.ApplyStream3D(st, &p), 1);
    CSMBuffer* b = m.GetPoolBuffer(st->sound->slots[0]);
    LONG volume = 0;
    b->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, CSoundManager::VolumeToAttenuation(10));
    EXPECT_EQ(m.CloseStream(st), 1);
  }
  // Hardware 3D: a streamed mono file plays in a 3D buffer with notifications.
  CSoundManager& m = Open(0x4000C1);
  MemorySound mem;
  mem.data = Ramp16(44160 + 690);
  mem.data.resize(2 * 44160 + 1379);  // ends on the first segment's last byte
  CSM3DParams p;
  m.Set3DDefaults(&p);
  CSMStream* st = nullptr;
  ASSERT_EQ(m.OpenStream3D("s", &p, 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &mem),
            1);
  ASSERT_NE(st->buffer, nullptr);
  EXPECT_NE(st->buffer->buffer3d, nullptr);
  // The end entry fell on the first segment entry and moved one byte back.
  std::vector<DWORD> positions;
  for (const auto& e : st->buffer->entries) positions.push_back(e.position);
  EXPECT_EQ(positions[0], 1378u);
  EXPECT_EQ(positions[1], 1379u);
  EXPECT_EQ(m.CloseStream(st), 1);
  // 2D, the same end moves to the start of the frame before.
  CSoundManager& m2 = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  mem.position = 0;
  ASSERT_EQ(m2.OpenStream("s", 0, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                          &MemorySound::Close, &mem),
            1);
  EXPECT_EQ(st->buffer->entries[0].position, 1376u);
  EXPECT_EQ(m2.CloseStream(st), 1);
}

}  // namespace
