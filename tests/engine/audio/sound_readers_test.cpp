#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/audio/sound_readers.h"
#include "tests/engine/audio/sound_fixture.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

using namespace soundtest;

namespace {

class SoundReaderTest : public SoundFixture {
 protected:
  struct Opened {
    BOOL ok = 0;
    DWORD size = 0, rate = 0, bits = 0, channels = 0;
  };
  template <typename Context>
  Opened OpenWith(CSMOpenFn open, const char* name, Context& context) {
    Opened o;
    o.ok = open(name, &o.size, &o.rate, &o.bits, &o.channels, &context);
    return o;
  }
};

TEST_F(SoundReaderTest, FastNamesKeepTheFolderAndTheExtensionsCase) {
  EXPECT_EQ(WavReader::MakeFastName("Sons\\Porte.wav"), "Sons\\Porte.FAST+wav");
  EXPECT_EQ(WavReader::MakeFastName("A.WAV"), "A.FAST+WAV");
  EXPECT_EQ(WavReader::MakeFastName("C:\\a.b\\c.wav"), "C:\\a.b\\c.FAST+wav");
}

TEST_F(SoundReaderTest, WavReportsItsFormatAndReadsItsDataThroughTheFastProcedure) {
  const Bytes pcm = Pcm16(Sine(1000, 2));
  PutFile("Sons\\PORTE.WAV", Wav(pcm, 11025, 16, 2, 18));  // a format chunk of 18 bytes
  WavReaderContext c;
  const Opened o = OpenWith(&WavReader::Open, "sons\\porte.wav", c);
  ASSERT_EQ(o.ok, 1);
  EXPECT_EQ(o.size, pcm.size());
  EXPECT_EQ(o.rate, 11025u);
  EXPECT_EQ(o.bits, 16u);
  EXPECT_EQ(o.channels, 2u);
  EXPECT_EQ(WavReader::Seek(0, 2, &c), static_cast<LONG>(8 + 4 + 8 + 18 + 8));  // the data start
  Bytes read(pcm.size());
  ASSERT_EQ(WavReader::Read(read.data(), static_cast<DWORD>(read.size()), &c), 1);
  EXPECT_EQ(read, pcm);
  EXPECT_EQ(WavReader::Read(read.data(), 4, &c), 0);  // nothing left
  EXPECT_EQ(WavReader::Seek(0, 3, &c), -1);
  EXPECT_EQ(WavReader::Seek(8 + 4 + 8 + 18 + 8, 1, &c), static_cast<LONG>(8 + 4 + 8 + 18 + 8));
  ASSERT_EQ(WavReader::Read(read.data(), 4, &c), 1);
  EXPECT_EQ(std::memcmp(read.data(), pcm.data(), 4), 0);
  EXPECT_EQ(WavReader::Close(&c), 1);
  EXPECT_EQ(WavReader::Close(nullptr), 0);
}

TEST_F(SoundReaderTest, DamagedOrMissingWavFilesFailToOpen) {
  const Bytes pcm = Pcm16(Sine(100, 1));
  Bytes notRiff = Wav(pcm, 22050, 16, 1);
  std::memcpy(notRiff.data(), "RIFX", 4);
  Bytes longData = Wav(pcm, 22050, 16, 1);
  longData[40] = 0xFF;  // the data chunk claims more than the file holds
  Bytes noFmt = Wav(pcm, 22050, 16, 1);
  std::memcpy(noFmt.data() + 12, "junk", 4);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty_data.wav", Wav({}, 22050, 16, 1)},
      {"not_riff.wav", notRiff},
      {"long_data.wav", longData},
      {"no_fmt.wav", noFmt},
      {"short_fmt.wav", Wav(pcm, 22050, 16, 1, 12)},
      {"truncated.wav", Bytes(notRiff.begin(), notRiff.begin() + 10)},
  };
  for (const auto& k : cases) {
    PutFile(k.name, k.bytes);
    WavReaderContext c;
    EXPECT_EQ(OpenWith(&WavReader::Open, k.name, c).ok, 0) << k.name;
    EXPECT_EQ(c.handle, nullptr) << k.name;
  }
  WavReaderContext c;
  EXPECT_EQ(OpenWith(&WavReader::Open, "absent.wav", c).ok, 0);
}

TEST_F(SoundReaderTest, FastProcedureIsInstalledWhileSoundsExist) {
  ASSERT_EQ(GetFastIOProcUsers(), 0);
  PutFile("a.wav", Wav(Pcm16(Sine(100, 1)), 22050, 16, 1));
  std::string name = "a.FAST+wav";
  auto opens = [&name] {
    HMMIO h = mmioOpenA(name.data(), nullptr, MMIO_READ);
    if (h) mmioClose(h, 0);
    return h != nullptr;
  };
  EXPECT_FALSE(opens());
  {
    CSound first;
    EXPECT_EQ(GetFastIOProcUsers(), 1);
    {
      CSound second;
      EXPECT_EQ(GetFastIOProcUsers(), 2);
    }
    EXPECT_TRUE(opens());
  }
  EXPECT_EQ(GetFastIOProcUsers(), 0);
  EXPECT_FALSE(opens());
  CSound again;
  EXPECT_TRUE(opens());
}

TEST_F(SoundReaderTest, OggReportsTheDecodedSizeAndLoopsBackToItsDataStart) {
  const auto samples = Sine(30000, 2);
  PutFile("music\\theme.ogg", Ogg(samples, 22050, 2));
  OggReaderContext c;
  const Opened o = OpenWith(&OggReader::Open, "music\\theme.ogg", c);
  ASSERT_EQ(o.ok, 1);
  EXPECT_EQ(o.rate, 22050u);
  EXPECT_EQ(o.channels, 2u);
  EXPECT_EQ(o.bits, 16u);
  EXPECT_EQ(o.size, 30000u * 2 * 2);
  const LONG start = OggReader::Seek(0, 2, &c);
  EXPECT_GT(start, 0);
  Bytes first(o.size), again(4096);
  ASSERT_EQ(OggReader::Read(first.data(), o.size, &c), 1);
  // Roughly the samples encoded (lossy).
  int16_t s = 0;
  std::memcpy(&s, first.data() + 2 * 2 * 1000 + 0, 2);
  EXPECT_NEAR(s, samples[2000], 1500);
  EXPECT_EQ(OggReader::Read(again.data(), 4, &c), 0);  // past the end
  EXPECT_EQ(OggReader::Read(again.data(), 0, &c), 1);
  EXPECT_EQ(OggReader::Seek(start, 1, &c), start);
  ASSERT_EQ(OggReader::Read(again.data(), 4096, &c), 1);
  EXPECT_EQ(std::memcmp(again.data(), first.data(), 4096), 0);
  EXPECT_EQ(OggReader::Seek(0, 8, &c), -1);
  EXPECT_EQ(OggReader::Close(&c), 1);
  EXPECT_EQ(OggReader::Close(&c), 1);  // nothing open
  EXPECT_EQ(OggReader::Read(again.data(), 4, &c), 0);
}

TEST_F(SoundReaderTest, OggIoCallbacksReportEndOfFileAndErrors) {
  PutFile("raw.bin", Bytes{1, 2, 3, 4, 5});
  int32_t handle = 0;
  ASSERT_TRUE(files_->Open(&handle, "raw.bin", "rb"));
  uint8_t buffer[8];
  EXPECT_EQ(OggReader::IoRead(buffer, 2, 4, &handle), 2u);  // whole items of the short read
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(OggReader::IoRead(buffer, 1, 4, &handle), 0u);
  EXPECT_EQ(errno, 0);  // end of file
  EXPECT_EQ(OggReader::IoTell(&handle), 5);
  EXPECT_EQ(OggReader::IoSeek(&handle, 1, SEEK_SET), 0);
  EXPECT_EQ(OggReader::IoRead(buffer, 1, 1, &handle), 1u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(OggReader::IoSeek(&handle, 0, SEEK_END), 0);
  EXPECT_EQ(OggReader::IoTell(&handle), 5);
  OggReader::IoClose(&handle);
  EXPECT_EQ(OggReader::IoRead(buffer, 1, 1, &handle), 0u);
  EXPECT_EQ(errno, 1);  // no entry behind the handle
  EXPECT_EQ(OggReader::IoTell(&handle), -1);
  EXPECT_EQ(OggReader::IoSeek(&handle, 0, SEEK_SET), -1);

  PutFile("bad.ogg", Bytes(100, 0x55));
  OggReaderContext c;
  EXPECT_EQ(OpenWith(&OggReader::Open, "bad.ogg", c).ok, 0);
  EXPECT_EQ(c.handle, 0);
}

TEST_F(SoundReaderTest, AdpcmStreamDecodesLikeTheWholeImageAndRestartsAfterTheEnd) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const auto samples = Sine(5001, stereo ? 2 : 1);
    const Bytes image = Apc(samples, 22050, stereo);
    PutFile("voice.apc", image);
    ApcBufferedContext whole;
    const Opened o = OpenWith(&ApcReader::Open, "voice.apc", whole);
    ASSERT_EQ(o.ok, 1);
    EXPECT_EQ(o.size, samples.size() * 2);
    EXPECT_EQ(o.channels, stereo ? 2u : 1u);
    EXPECT_EQ(o.rate, 22050u);
    Bytes decoded(o.size);
    ASSERT_EQ(ApcReader::Read(decoded.data(), o.size, &whole), 1);
    EXPECT_EQ(ApcReader::Read(nullptr, o.size, &whole), 0);
    EXPECT_EQ(ApcReader::Close(&whole), 1);

    ApcStreamContext c;
    const Opened s = OpenWith(&ApcReader::StreamOpen, "voice.apc", c);
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(s.size, o.size);
    EXPECT_EQ(ApcReader::StreamSeek(0, 2, &c), 32);
    // Reads in segments meet at the same samples as the whole decode.
    Bytes streamed;
    const DWORD step = stereo ? 1000 : 1996;  // the library asks whole segments (multiples of 4)
    while (streamed.size() < o.size) {
      const DWORD n = std::min<DWORD>(step, static_cast<DWORD>(o.size - streamed.size()));
      Bytes part(n);
      ASSERT_EQ(ApcReader::StreamRead(part.data(), n, &c), 1);
      streamed.insert(streamed.end(), part.begin(), part.end());
    }
    EXPECT_EQ(streamed, decoded);
    EXPECT_TRUE(c.headerPending);
    EXPECT_EQ(ApcReader::StreamSeek(32, 1, &c), 32);
    Bytes loop(400);
    ASSERT_EQ(ApcReader::StreamRead(loop.data(), 400, &c), 1);
    EXPECT_TRUE(std::equal(loop.begin(), loop.end(), decoded.begin()));
    EXPECT_EQ(ApcReader::StreamSeek(0, 3, &c), -1);
    EXPECT_EQ(ApcReader::StreamClose(&c), 1);
  }
}

TEST_F(SoundReaderTest, AdpcmHeadersNeverClaimMoreThanTheirCodes) {
  const Bytes image = Apc(Sine(4000, 1), 22050, false);
  PutFile("cut.apc", Bytes(image.begin(), image.begin() + 32 + 100));
  PutFile("empty.apc", Bytes{});
  PutFile("header_only.apc", Bytes(image.begin(), image.begin() + 20));
  ApcBufferedContext c;
  const Opened o = OpenWith(&ApcReader::Open, "cut.apc", c);
  ASSERT_EQ(o.ok, 1);
  EXPECT_EQ(o.size, 100u * 4);  // two samples per code byte
  Bytes out(o.size);
  EXPECT_EQ(ApcReader::Read(out.data(), o.size, &c), 1);
  ApcReader::Close(&c);
  ApcStreamContext s;
  EXPECT_EQ(OpenWith(&ApcReader::StreamOpen, "cut.apc", s).size, 400u);
  ApcReader::StreamClose(&s);
  for (const char* name : {"empty.apc", "header_only.apc", "absent.apc"}) {
    ApcBufferedContext b;
    EXPECT_EQ(OpenWith(&ApcReader::Open, name, b).ok, 0) << name;
    ApcStreamContext t;
    EXPECT_EQ(OpenWith(&ApcReader::StreamOpen, name, t).ok, 0) << name;
  }
}

// Sounds packed in an archive read like loose ones.
TEST_F(SoundReaderTest, ArchiveEntriesReadLikeLooseFiles) {
  const Bytes pcm = Pcm16(Sine(3000, 1));
  const auto apcSamples = Sine(3000, 1);
  tools::BigFileWriter w;
  w.AddFile("Sons\\Porte.wav", Wav(pcm, 22050, 16, 1), false);
  const Bytes apc = Apc(apcSamples, 22050, false);
  w.AddFile("Sons\\Voix.apc", apc, true);
  PutFile("cd1\\loc_FR_med.bf", w.Build());
  tools::InstallTable t;
  t.archives = {{"loc_FR_med.bf", 0, 1}};
  t.files = {{"Sons\\Porte.wav", 0, 1}, {"Sons\\Voix.apc", 0, 1}};
  const std::string table = tools::BuildInstallTable(t);
  PutFile("CMN\\CMN\\INS\\Install.ins", Bytes(table.begin(), table.end()));
  std::ofstream(root_ / "home" / "config.ini") << "[OPTION]\r\nDEVMODE=0\r\n";
  testsupport::ReloadCoreConfig();
  files_->Reset();
  files_->SetRootFolder((root_ / "data").c_str());
  ASSERT_TRUE(files_->LoadFileTable("INS\\Install.ins"));

  WavReaderContext c;
  const Opened o = OpenWith(&WavReader::Open, "Sons\\Porte.wav", c);
  ASSERT_EQ(o.ok, 1);
  Bytes read(o.size);
  ASSERT_EQ(WavReader::Read(read.data(), o.size, &c), 1);
  EXPECT_EQ(read, pcm);
  WavReader::Close(&c);

  ApcStreamContext s;
  const Opened a = OpenWith(&ApcReader::StreamOpen, "Sons\\Voix.apc", s);
  ASSERT_EQ(a.ok, 1);
  Bytes decoded(a.size);
  ASSERT_EQ(ApcReader::StreamRead(decoded.data(), a.size, &s), 1);
  EXPECT_EQ(ApcReader::StreamSeek(0, 4, &s), static_cast<LONG>(apc.size()));  // the end of the entry
  ApcReader::StreamClose(&s);
  int16_t first = 0;
  std::memcpy(&first, decoded.data() + 200, 2);
  EXPECT_NEAR(first, apcSamples[100], 800);
}

}  // namespace
