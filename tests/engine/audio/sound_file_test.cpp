/*
 * Checks how the sound library reads RIFF WAVE files from disk and from archives. MakeWave builds
 * each image byte by byte from a WaveLayout, so a case can bend one field at a time. The fixture
 * writes the images into a per-process temporary folder that TearDown removes. The cases cover
 * good and malformed headers, streaming and one-shot play, and the renaming that routes names to
 * the archive I/O procedure. They also cover that procedure's install count across several
 * managers and loads that stay bound to the archive they came from.
 */
#include "engine/audio/sound_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "engine/audio/sound_system.h"
#include "engine/files/bigfile.h"
#include "tools/files/bigfile_writer.h"
#include "tests/engine/audio/audio_test_support.h"

using namespace audiotest;

namespace {

// Writes least significant byte first, as RIFF stores its fields, so 0x12345678 goes out as 78 56
// 34 12.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Copies exactly four characters and no terminator, so every tag passed must be four characters
// long, like "fmt " with its space.
void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// The defaults describe a valid mono 16-bit file at 22050 Hz; each case changes only the fields
// that make it.
struct WaveLayout {
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  uint32_t fmtSize = 16;
  std::vector<uint8_t> data = Ramp16(500);
  int64_t declaredData = -1;    // the data chunk's size field, when it lies
  bool extraChunkFirst = false;  // an odd-sized chunk before "fmt "
  bool fmt = true;
  const char* form = "WAVE";
};

std::vector<uint8_t> MakeWave(const WaveLayout& s) {
  std::vector<uint8_t> body;
  Tag(body, s.form);
  if (s.extraChunkFirst) {
    Tag(body, "LIST");
    Put32(body, 3);
    body.insert(body.end(), {'a', 'b', 'c', 0});  // with its pad byte
  }
  if (s.fmt) {
    Tag(body, "fmt ");
    Put32(body, s.fmtSize);
    std::vector<uint8_t> fmt;
    Put16(fmt, 1);
    Put16(fmt, s.channels);
    Put32(fmt, s.rate);
    // Byte rate and block align come from the other fields, so the defaults give 22050 * 1 * 16 /
    // 8 = 44100 bytes a second and a 2-byte frame.
    Put32(fmt, s.rate * s.channels * s.bits / 8);
    Put16(fmt, static_cast<uint16_t>(s.channels * s.bits / 8));
    Put16(fmt, s.bits);
    // Makes the body match the size field. 18 adds two zero bytes, and 10 keeps only the format
    // tag, channels, rate and half the byte rate. Sizes of 64 or more write just the 16 bytes
    // while the size field still states fmtSize.
    fmt.resize(s.fmtSize < 64 ? s.fmtSize : 16, 0);
    body.insert(body.end(), fmt.begin(), fmt.end());
  }
  Tag(body, "data");
  // A negative declaredData writes the true length; any other value is written as is, letting the
  // field claim bytes the file does not have.
  Put32(body, s.declaredData >= 0 ? static_cast<uint32_t>(s.declaredData) : static_cast<uint32_t>(s.data.size()));
  body.insert(body.end(), s.data.begin(), s.data.end());
  std::vector<uint8_t> file;
  Tag(file, "RIFF");
  // The RIFF size counts everything after itself: for the defaults, 4 bytes of form, 24 of format
  // chunk, 8 of data header and then the samples.
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

class SoundFileTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    // The process id in the name keeps concurrent runs of the test binary from sharing files.
    dir = std::filesystem::temp_directory_path() / ("orvex_wave_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    AudioFixture::TearDown();
  }
  // Writes an archive of the given entries and opens it.
  std::unique_ptr<CBigFile> Archive(const std::string& name,
                                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    tools::BigFileWriter writer;
    // Entries whose path contains "packed" pass true as AddFile's third argument, so a test picks
    // each entry's storage by its name.
    for (const auto& [path, data] : entries) writer.AddFile(path, data, path.find("packed") != std::string::npos);
    const std::string path = (dir / name).string();
    // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
    // void; a failure is still recorded and the archive is still returned.
    EXPECT_TRUE(writer.WriteTo(path));
    auto archive = std::make_unique<CBigFile>();
    EXPECT_EQ(archive->Init(CBigFile::kLibraryVersion), 1);
    EXPECT_EQ(archive->OpenArchive(path.c_str()), 1);
    return archive;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path.string();
  }
  std::filesystem::path dir;
};

TEST_F(SoundFileTest, WaveFilesGoodAndBad) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  struct Case {
    const char* what;
    WaveLayout layout;
    std::vector<uint8_t> cut;  // when set, the file is cut to this many bytes
    bool loads;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", WaveLayout{}, {}, true});
  {
    WaveLayout s;
    s.extraChunkFirst = true;
    s.fmtSize = 18;
    // The odd-sized LIST chunk ahead of "fmt " checks that the reader skips the pad byte and
    // accepts a format chunk longer than 16 bytes.
    cases.push_back({"padded chunk before fmt, 18-byte fmt", s, {}, true});
  }
  {
    WaveLayout s;
    s.data.clear();
    cases.push_back({"zero-length data", s, {}, false});
  }
  {
    WaveLayout s;
    // A size far beyond the bytes that follow, which must be refused rather than read past the end
    // of the file.
    s.declaredData = 0x7FFFFFF0;
    cases.push_back({"data chunk larger than the file", s, {}, false});
  }
  {
    WaveLayout s;
    s.fmt = false;
    cases.push_back({"no fmt chunk", s, {}, false});
  }
  {
    WaveLayout s;
    s.fmtSize = 10;
    cases.push_back({"short fmt chunk", s, {}, false});
  }
  {
    WaveLayout s;
    s.form = "AVI ";
    cases.push_back({"not a WAVE form", s, {}, false});
  }
  // Each case gets its own file. A load that succeeds must return exactly the written samples at
  // the written rate and be playable; a refused one must leave error code -1370.
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string path = Write("case" + std::to_string(i) + ".wav", MakeWave(cases[i].layout));
    CSMSound sound;
    const int ok = m.LoadSoundFile(path.c_str(), &sound, 0);
    EXPECT_EQ(ok, cases[i].loads ? 1 : 0) << cases[i].what;
    if (ok) {
      EXPECT_EQ(sound.dataSize, cases[i].layout.data.size());
      EXPECT_EQ(sound.format->nSamplesPerSec, 22050u);
      EXPECT_EQ(std::memcmp(sound.data.get(), cases[i].layout.data.data(), sound.dataSize), 0);
      EXPECT_EQ(m.PlaySound(&sound, 0), 1);
      m.FreeSound(&sound);
    } else {
      EXPECT_EQ(m.GetErrorCode(), -1370) << cases[i].what;
    }
  }
  // A file cut inside its header.
  auto bytes = MakeWave(WaveLayout{});
  // Thirty bytes end inside the format body: 12 bytes of RIFF header and 8 of format header leave
  // the cut 10 bytes into the 16-byte body.
  bytes.resize(30);
  CSMSound sound;
  EXPECT_EQ(m.LoadSoundFile(Write("cut.wav", bytes).c_str(), &sound, 0), 0);
  // The error code is checked only after this load of a file that does not exist.
  EXPECT_EQ(m.LoadSoundFile((dir / "absent.wav").c_str(), &sound, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1370);
}

TEST_F(SoundFileTest, StreamsAndPlaysOnceFromFiles) {
  // Polled mode: the test drives the stream itself by calling PollNotifications after every
  // Render.
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  m.SetNotifyPeriod(0);
  WaveLayout s;
  s.data = Ramp16(60000);
  const std::string path = Write("long.wav", MakeWave(s));
  CSMStream* st = nullptr;
  ASSERT_EQ(m.OpenStreamFile(path.c_str(), 0, &st), 1) << m.GetErrorText();
  ASSERT_NE(st->buffer, nullptr);
  // The samples start at byte 44: 12 of RIFF header, 8 + 16 of format chunk and 8 of data header.
  EXPECT_EQ(st->dataStart, 44u);
  for (int i = 0; i < 40; ++i) {
    Render(256);
    m.PollNotifications();
  }
  DWORD read = 0;
  EXPECT_EQ(m.GetStreamReadPosition(st, &read), 1);
  // After 40 renders of 256 frames the read position must be well past the first data bytes, which
  // shows the stream was refilled while it played.
  EXPECT_GT(read, 44160u);
  EXPECT_EQ(m.CloseStream(st), 1);

  WaveLayout shortLayout;
  ASSERT_EQ(m.PlaySoundOnce(Write("short.wav", MakeWave(shortLayout)).c_str()), 1);
  EXPECT_EQ(m.PlaySoundOnce((dir / "absent.wav").c_str()), 0);
  EXPECT_EQ(m.GetErrorCode(), -1370);
}

TEST_F(SoundFileTest, NamesSelectTheArchiveProcedure) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  char out[MAX_PATH];
  // With no archive set, the name comes back untouched.
  ASSERT_EQ(m.MakeMmioName("music\\theme.wav", out), 1);
  EXPECT_STREQ(out, "music\\theme.wav");
  auto archive = Archive("names.bf", {{"x.wav", {1}}});
  m.SetBigFile(archive.get());
  // With an archive set, "XBFM+" goes in front of the text after the last dot, so "b.x.wav" keeps
  // its first dot; directories and drive letters pass through unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"theme.wav", "theme.XBFM+wav"},
               {"sfx\\door.wav", "sfx\\door.XBFM+wav"},
               {"c:\\a\\b.x.wav", "c:\\a\\b.x.XBFM+wav"}};
  for (const auto& c : cases) {
    ASSERT_EQ(m.MakeMmioName(c.in, out), 1);
    EXPECT_STREQ(out, c.out);
  }
  const std::string tooLong(300, 'a');
  // A 300-character name cannot fit the MAX_PATH output buffer and is refused.
  EXPECT_EQ(m.MakeMmioName(tooLong.c_str(), out), 0);
  m.SetBigFile(nullptr);
}

// The archive procedure stays while a manager holds it and goes with the
// last one.
TEST(SoundManagerIOProc, RemovedWithTheLastManager) {
  // mmioInstallIOProcA with a null procedure and no flags serves as a probe here: the test reads a
  // non-null result as the procedure for this code still being installed.
  const FOURCC xbfm = mmioFOURCC('X', 'B', 'F', 'M');
  // The process-wide manager lets go first.
  ASSERT_EQ(GetSoundManager().RemoveIOProc(), 1);
  EXPECT_EQ(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
  {
    CSoundManager first;
    EXPECT_NE(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
    {
      CSoundManager second;
      // The second manager's Shutdown returns 0, and neither it nor the destruction removes the
      // procedure while the first manager still holds it.
      EXPECT_EQ(second.Shutdown(), 0);
      EXPECT_NE(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
    }
    EXPECT_EQ(first.RemoveIOProc(), 1);
    EXPECT_EQ(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
    // A second removal by the same manager still returns 1 and changes nothing.
    EXPECT_EQ(first.RemoveIOProc(), 1);  // once only
    EXPECT_EQ(first.InstallIOProc(), 1);
    EXPECT_NE(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
  }
  EXPECT_EQ(mmioInstallIOProcA(xbfm, nullptr, 0), nullptr);
  // Reinstalls for the process-wide manager so later tests find the state they started with.
  EXPECT_EQ(GetSoundManager().InstallIOProc(), 1);
}

TEST_F(SoundFileTest, ArchiveEntriesLoadAndReloadFromTheirArchive) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  WaveLayout a, b;
  a.data = Ramp16(300);
  b.data = Ramp16(300);
  // Flipping one byte makes the two archives' same-named entries tell apart by their first sample.
  b.data[0] ^= 0xFF;
  WaveLayout cut;
  auto truncated = MakeWave(cut);
  // Dropping the last 10 bytes leaves the data chunk's size field larger than the entry.
  truncated.resize(truncated.size() - 10);
  auto first = Archive("first.bf", {{"sfx\\theme.wav", MakeWave(a)}, {"packed.wav", MakeWave(a)}});
  auto second = Archive("second.bf", {{"sfx\\theme.wav", MakeWave(b)}, {"cut.wav", truncated}});
  m.SetBigFile(first.get());
  CSMSound sound, packed;
  ASSERT_EQ(m.LoadSoundFile("sfx\\theme.wav", &sound, CSMS_NOT_KEPT), 1) << m.GetErrorText();
  // Archive lookup ignores case: "PACKED.WAV" finds the entry stored as "packed.wav".
  ASSERT_EQ(m.LoadSoundFile("PACKED.WAV", &packed, 0), 1) << m.GetErrorText();
  EXPECT_EQ(std::memcmp(packed.data.get(), a.data.data(), a.data.size()), 0);
  CSMSound missing;
  EXPECT_EQ(m.LoadSoundFile("other.wav", &missing, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1370);
  // The reload at play time still reads the first archive.
  m.SetBigFile(second.get());
  // The sound was loaded with CSMS_NOT_KEPT, and this play must read it again after the archive
  // was switched.
  ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
  auto out = Render(2);
  int16_t expected;
  std::memcpy(&expected, a.data.data(), 2);
  // The first output sample equals a's first sample, not b's flipped one, so the reload used the
  // archive the sound was first loaded from.
  EXPECT_EQ(out[0], expected);
  m.FreeSound(&sound);
  m.FreeSound(&packed);

  // WaveReader is driven directly with its manager set, so WaveOpen resolves names through the
  // archive now set, the second one.
  WaveReader reader;
  reader.manager = &m;
  DWORD size = 0, rate = 0, bits = 0, channels = 0;
  // A data chunk that claims more than the entry holds is refused at open ...
  EXPECT_EQ(WaveOpen("cut.wav", &size, &rate, &bits, &channels, &reader), FALSE);
  // ... and a read that runs past the end of an entry delivers nothing.
  ASSERT_EQ(WaveOpen("sfx\\theme.wav", &size, &rate, &bits, &channels, &reader), TRUE);
  std::vector<uint8_t> buffer(size + 10);
  EXPECT_EQ(WaveRead(buffer.data(), size + 10, &reader), FALSE);
  // An origin of 3 is refused with -1.
  EXPECT_EQ(WaveSeek(0, 3, &reader), -1);
  EXPECT_EQ(WaveClose(&reader), TRUE);
  m.SetBigFile(nullptr);
}

}  // namespace
