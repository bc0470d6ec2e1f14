/*
 * Tests of a multimedia layer: periodic timers and how they are killed and drained, reading RIFF
 * chunks through mmio with the built-in and installed I/O procedures, and timers that follow the
 * frame clock of a scripted run. Timer callbacks receive their state through the user value as a
 * pointer. Each test waits with WaitTimerIdle after timeKillEvent before that state may be
 * destroyed.
 */
#include "platform/winmm/winmm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/scripted_run.h"

namespace {

using namespace std::chrono_literals;

struct Slow {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  // Set only while a callback is running, so the test can kill the timer in the middle of one.
  std::atomic<bool> inside{false};
};

void SlowTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Slow*>(user);
  ++s->started;
  s->inside = true;
  std::this_thread::sleep_for(30ms);
  ++s->finished;
  s->inside = false;
}

TEST(MultimediaTimers, KilledWhileItsCallbackRunsThenDrained) {
  // The object is heap-allocated so that deleting it right after the drain shows no later callback
  // touches it.
  auto* slow = new Slow;
  const UINT id = timeSetEvent(1, 0, &SlowTick, reinterpret_cast<DWORD_PTR>(slow), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (!slow->inside.load()) std::this_thread::sleep_for(100us);
  // The kill does not wait for the running callback ...
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Callbacks of one timer run one at a time, so at the kill exactly one call is in progress:
  // started is finished + 1.
  EXPECT_EQ(slow->finished.load(), slow->started.load() - 1);
  // ... the drain does, and no callback of that id starts afterwards.
  winmm::WaitTimerIdle(id);
  const int started = slow->started.load();
  EXPECT_EQ(slow->finished.load(), started);
  delete slow;  // nothing may touch it any more
  std::this_thread::sleep_for(20ms);
  // The id is no longer known once it has been killed and drained.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

struct SelfKill {
  UINT id = 0;
  std::atomic<int> calls{0};
};

void KillMyself(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<SelfKill*>(user);
  ++s->calls;
  timeKillEvent(id);
  // Without the early return, this call on the timer thread would wait for the very callback it
  // runs in.
  winmm::WaitTimerIdle(id);  // returns at once on the timer thread
}

TEST(MultimediaTimers, PeriodicSerialAndSelfKilling) {
  SelfKill self;
  self.id = timeSetEvent(1, 0, &KillMyself, reinterpret_cast<DWORD_PTR>(&self), TIME_PERIODIC);
  std::atomic<int> ticks{0};
  const UINT counter = timeSetEvent(
      2, 0, [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) { ++*reinterpret_cast<std::atomic<int>*>(user); },
      reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  std::this_thread::sleep_for(60ms);
  timeKillEvent(counter);
  winmm::WaitTimerIdle(counter);
  // The timer killed itself on its first call, so it ran once in 60 ms despite its 1 ms period.
  EXPECT_EQ(self.calls.load(), 1);
  // The other timer kept running while the first killed itself.
  EXPECT_GE(ticks.load(), 2);
  // A null callback is refused with id 0.
  EXPECT_EQ(timeSetEvent(1, 0, nullptr, 0, TIME_PERIODIC), 0u);
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  // Writes x little-endian, least significant byte first, as RIFF sizes are stored.
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

TEST(Mmio, RiffWalkOverPlainFiles) {
  const auto path = std::filesystem::temp_directory_path() / ("orvex_mmio_" + std::to_string(getpid()) + ".bin");
  std::vector<uint8_t> f;
  f.insert(f.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size is 28: the form type (4), the junk header (8), its 3 bytes plus 1 pad byte, the
  // data header (8) and 4 data bytes.
  Put32(f, 4 + 8 + 3 + 1 + 8 + 4);
  f.insert(f.end(), {'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'});
  Put32(f, 3);
  f.insert(f.end(), {1, 2, 3, 0});
  f.insert(f.end(), {'d', 'a', 't', 'a'});
  Put32(f, 4);
  f.insert(f.end(), {9, 8, 7, 6});
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);

  std::string name = path.string();
  HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  // There is no fmt chunk. The failed search moves the file position, which is why the next line
  // seeks back.
  EXPECT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  // Offset 12 is just past the RIFF header (8) and the form type (4), at the first sub-chunk.
  ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);  // skips the padded chunk
  EXPECT_EQ(chunk.cksize, 4u);
  char data[8];
  // Only the 4 data bytes remain in the file, so a read of 8 returns 4.
  EXPECT_EQ(mmioRead(h, data, 8), 4);
  EXPECT_EQ(data[0], 9);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  std::filesystem::remove(path);

  char missing[] = "no\\such\\file.wav";
  MMIOINFO info{};
  EXPECT_EQ(mmioOpenA(missing, &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
  // The extension before '+' selects the I/O procedure by its four-character code. None is
  // installed for this one, so the open fails.
  char unknownProc[] = "x.QQQQ+wav";
  EXPECT_EQ(mmioOpenA(unknownProc, &info, MMIO_READ), nullptr);
}

LRESULT CountingProc(LPSTR infoText, UINT message, LPARAM p1, LPARAM) {
  auto* info = reinterpret_cast<MMIOINFO*>(infoText);
  if (message == MMIOM_OPEN) {
    // The procedure receives the whole compound name, suffix included. It records a match in
    // adwInfo[0] and refuses any other name.
    info->adwInfo[0] = std::string(reinterpret_cast<const char*>(p1)) == "a\\b.TEST+wav" ? 1 : 0;
    return info->adwInfo[0] ? 0 : MMIOERR_CANNOTOPEN;
  }
  if (message == MMIOM_CLOSE) return 0;
  // Every other message, including reads, is answered with -1, which mmioRead passes back.
  return -1;
}

TEST(Mmio, InstalledProceduresReceiveTheWholeName) {
  ASSERT_EQ(mmioInstallIOProcA(mmioFOURCC('T', 'E', 'S', 'T'), &CountingProc, MMIO_INSTALLPROC), &CountingProc);
  char name[] = "a\\b.TEST+wav";
  HMMIO h = mmioOpenA(name, nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  char buffer[4];
  EXPECT_EQ(mmioRead(h, buffer, 4), -1);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  // Removal returns the procedure that was removed. Afterwards the name no longer opens.
  EXPECT_EQ(mmioInstallIOProcA(mmioFOURCC('T', 'E', 'S', 'T'), nullptr, MMIO_REMOVEPROC), &CountingProc);
  EXPECT_EQ(mmioOpenA(name, nullptr, MMIO_READ), nullptr);
}

}  // namespace

namespace {

struct FrameTicks {
  std::atomic<int> count{0};
  // The thread that ran the last callback, compared with the presenting thread.
  std::thread::id thread;
};

void FrameTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* ticks = reinterpret_cast<FrameTicks*>(user);
  ++ticks->count;
  ticks->thread = std::this_thread::get_id();
}

// In a scripted run the timers keep the frame clock's time: none runs while
// the frames stand still, and at each present those due by then run, on
// the presenting thread, before the next frame.
TEST(MultimediaTimers, AScriptedRunsTimersRunAtThePresents) {
  platformtest::CScriptedRun scripted;
  FrameTicks ticks;
  const UINT id = timeSetEvent(10, 0, &FrameTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // 50 ms of real time pass without a present, and no timer runs.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ticks.count.load(), 0);
  // The frames end at 16, 33 and 50 ms: due at 10; 20 and 30; 40 and 50.
  for (int expected : {1, 3, 5}) {
    scripted.Present();
    EXPECT_EQ(ticks.count.load(), expected);
  }
  EXPECT_EQ(ticks.thread, std::this_thread::get_id());
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
  // After the kill, two more frames run no callback.
  scripted.Present(2);
  EXPECT_EQ(ticks.count.load(), 5);
}

}  // namespace
