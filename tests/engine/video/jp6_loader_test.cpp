/*
 * Exercises CJP6Loader as both the writer and the reader of cube files. Files come either from the
 * loader's own writer (WriteCube, chunked version 0x00020001) or are built byte by byte
 * (WriteByHand, the older layouts). They are then read back face by face with ReadFace, optionally
 * followed by ReadExtra for the alpha plane, or through ReadPanoramaFace and DecodePanoramaFace.
 * Every loader must first pass CheckVersion with the exact text "v2.00.00". The header holds 14
 * bytes of magic, version, width, height, bit depth and face count, then six 16-byte face records.
 * The damage tests patch those bytes in place and count the lines the loader logs through Lines().
 */
#include "engine/video/jp6_loader.h"

#include "picture_fixture.h"

#include <array>
#include <cstring>
#include <memory>

namespace jp6_loader_test {

using namespace picture_test;

constexpr int32_t kW = 24, kH = 16;  // not square: a swap of the two shows
// Delivery orders: the n-th ReadFace of a version-2 file yields the face written at index
// kOrderV2[n], so face 2 comes first and face 0 second; version-1 files follow kOrderV1.
constexpr uint32_t kOrderV2[6] = {2, 0, 5, 1, 3, 4};
constexpr uint32_t kOrderV1[6] = {4, 5, 0, 1, 2, 3};

// Gives each face its own flat colour, so a face read in the wrong order is caught; every channel
// stays in byte range for i up to 5, e.g. i = 5 gives 220, 45, 210.
Bgr FaceColour(uint32_t i) {
  return {static_cast<uint8_t>(20 + 40 * i), static_cast<uint8_t>(220 - 35 * i), static_cast<uint8_t>(60 + 30 * i)};
}

// Stores x little-endian at byte at, growing the vector when the field runs past its end, so the
// same call can patch a field or append one.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 4) v.resize(at + 4);
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// Reads the little-endian 32-bit value at at; the top byte is widened to uint32_t first, so the
// shift by 24 does not go through a signed int.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t{v[at + 3]} << 24;
}
// Byte offset of face record i: the 14-byte header precedes six 16-byte records, so the records
// end at 14 + 96 = 110, where face data starts.
size_t RecordAt(uint32_t i) { return 14 + 16 * i; }

// Optional extras for one face, passed to WriteCube; a default-constructed array writes six plain
// flat faces.
struct FacePlan {
  std::vector<uint8_t> alpha;  // "AL" payload, none when empty
  std::vector<uint8_t> depth;  // "ZBF" payload, none when empty
  std::vector<uint8_t> alphaAgain;  // a second "AL" chunk, none when empty
  std::vector<uint8_t> jpeg;   // the face's stream instead of a flat picture
};

// Shared file builders for the loader tests; the path, file, picture and log helpers come from
// picture_fixture.h.
class Jp6 : public PictureTest {
 protected:
  // Writes a cube with our writer: face i has colour i.
  std::string WriteCube(const std::string& name, const std::array<FacePlan, 6>& plans = {}) {
    const std::string path = PathOf(name);
    CJP6Loader writer;
    // The writer refuses every call until this exact version text has been accepted.
    EXPECT_TRUE(writer.CheckVersion("v2.00.00"));
    Surface shape(kW, kH, 24);
    EXPECT_TRUE(writer.OpenWrite(path.c_str(), shape.view));
    for (uint32_t i = 0; i < 6; ++i) {
      // Chunks go out in the order JPG, depth, alpha, second alpha; the layout test relies on JPG
      // leading each face.
      const auto jpg = plans[i].jpeg.empty() ? FlatJpeg(kW, kH, FaceColour(i)) : plans[i].jpeg;
      EXPECT_TRUE(writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size())));
      if (!plans[i].depth.empty()) {
        EXPECT_TRUE(writer.WriteChunk(CJP6Loader::kDepth, plans[i].depth.data(),
                                      static_cast<uint32_t>(plans[i].depth.size())));
      }
      if (!plans[i].alpha.empty()) {
        EXPECT_TRUE(writer.WriteChunk(CJP6Loader::kAlpha, plans[i].alpha.data(),
                                      static_cast<uint32_t>(plans[i].alpha.size())));
      }
      if (!plans[i].alphaAgain.empty()) {
        EXPECT_TRUE(writer.WriteChunk(CJP6Loader::kAlpha, plans[i].alphaAgain.data(),
                                      static_cast<uint32_t>(plans[i].alphaAgain.size())));
      }
    }
    // Both the finishing step and the close are expected to succeed, in this order.
    EXPECT_TRUE(writer.FinishWrite());
    EXPECT_TRUE(writer.Close());
    return path;
  }

  // Builds a version-1 or version-0x00020000 file by hand: faces in file
  // order with colour i.
  std::string WriteByHand(const std::string& name, uint32_t version) {
    // A version-1 file has 8 magic and version bytes, 8 zero bytes and six 4-byte offsets at bytes
    // 16 to 39, so its header is 40 bytes; the other layout uses the full 110-byte header.
    std::vector<uint8_t> file(version == CJP6Loader::kVersion1 ? 40 : 110, 0);
    // Copies four bytes: the three letters and the string's terminating zero.
    std::memcpy(file.data(), "JP6", 4);
    Put32(file, 4, version);
    if (version != CJP6Loader::kVersion1) {
      // Only the low bytes of width and height are set, which is enough because both are below
      // 256; byte 12 is the bits per pixel and byte 13 the face count.
      file[8] = kW, file[10] = kH, file[12] = 24, file[13] = 6;
    }
    for (uint32_t i = 0; i < 6; ++i) {
      const auto jpg = FlatJpeg(kW, kH, FaceColour(i));
      // Each face is appended straight after the previous one, so its offset is the file size
      // before the insertion; these faces are raw JPEG streams with no chunk framing.
      const uint32_t offset = static_cast<uint32_t>(file.size());
      if (version == CJP6Loader::kVersion1) {
        Put32(file, 16 + 4 * i, offset);
      } else {
        Put32(file, RecordAt(i), 16);
        Put32(file, RecordAt(i) + 4, offset);
        Put32(file, RecordAt(i) + 8, static_cast<uint32_t>(jpg.size()));
        // Record fields are record size 16, offset, size, then flags of 0x40 with bit i set, the
        // same flags the writer gives a face that has no extras.
        Put32(file, RecordAt(i) + 12, 0x40u | 1u << i);
      }
      file.insert(file.end(), jpg.begin(), jpg.end());
    }
    return WriteFile(name, file);
  }
};

// Checks the written bytes against the layout directly, not through the reader.
TEST_F(Jp6, WrittenFileHasTheFormatsLayout) {
  std::array<FacePlan, 6> plans;
  plans[1].alpha = {9, 0};
  plans[2].depth = {1, 2, 3};
  const auto bytes = ReadFile(WriteCube("cube.jp6", plans));
  ASSERT_GE(bytes.size(), 110u);
  EXPECT_EQ(std::memcmp(bytes.data(), "JP6\0", 4), 0);
  EXPECT_EQ(Get32(bytes, 4), 0x00020001u);
  EXPECT_EQ(bytes[8] | bytes[9] << 8, kW);
  EXPECT_EQ(bytes[10] | bytes[11] << 8, kH);
  EXPECT_EQ(bytes[12], 24);
  EXPECT_EQ(bytes[13], 6);
  // Faces lie back to back, starting at the end of the 110-byte header.
  uint32_t expectedOffset = 110;
  for (uint32_t i = 0; i < 6; ++i) {
    const size_t r = RecordAt(i);
    EXPECT_EQ(Get32(bytes, r), 16u);
    const uint32_t offset = Get32(bytes, r + 4), size = Get32(bytes, r + 8);
    EXPECT_EQ(offset, expectedOffset) << "face " << i;
    uint32_t flags = 0x40u | 1u << i;
    // An alpha chunk adds 0x100 to a face's flags and a depth chunk adds 0x80.
    if (i == 1) flags |= 0x100;
    if (i == 2) flags |= 0x80;
    EXPECT_EQ(Get32(bytes, r + 12), flags) << "face " << i;
    // The face's chunks: "JPG" first, then its extras; each length counts
    // itself and the payload, and together they fill the face's size.
    EXPECT_EQ(std::memcmp(&bytes[offset], "JPG\0", 4), 0);
    uint32_t walked = 0;
    std::vector<std::string> tags;
    while (walked < size) {
      // Tags are read as C strings, which relies on each 4-byte tag field being zero-terminated,
      // as "JPG\0" is.
      tags.emplace_back(reinterpret_cast<const char*>(&bytes[offset + walked]));
      // Steps over the 4-byte tag plus the length, since the length counts its own field and the
      // payload; e.g. a 2-byte alpha payload has length 6 and gives a 10-byte step.
      walked += Get32(bytes, offset + walked + 4) + 4;
    }
    EXPECT_EQ(walked, size) << "face " << i;
    const std::vector<std::string> want = i == 1   ? std::vector<std::string>{"JPG", "AL"}
                                          : i == 2 ? std::vector<std::string>{"JPG", "ZBF"}
                                                   : std::vector<std::string>{"JPG"};
    EXPECT_EQ(tags, want) << "face " << i;
    expectedOffset = offset + size;
  }
  // The last face ends exactly at the end of the file, so nothing is written after the faces.
  EXPECT_EQ(expectedOffset, bytes.size());
}

// One loop covers the chunked file from the writer and the two hand-built layouts; only the
// chunked file can carry an alpha plane.
TEST_F(Jp6, EveryVersionReadsBackFaceByFaceInDeliveryOrder) {
  std::array<FacePlan, 6> plans;
  plans[0].alpha = {3, 10};  // face 0 is delivered second
  struct Case {
    const char* name;
    uint32_t version;
    const uint32_t* order;
  } cases[] = {{"chunks.jp6", CJP6Loader::kVersion2Chunks, kOrderV2},
               {"plain.jp6", CJP6Loader::kVersion2, kOrderV2},
               {"old.jp6", CJP6Loader::kVersion1, kOrderV1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.version == CJP6Loader::kVersion2Chunks ? WriteCube(c.name, plans)
                                                                        : WriteByHand(c.name, c.version);
    CJP6Loader loader;
    ASSERT_TRUE(loader.CheckVersion("v2.00.00"));
    ASSERT_TRUE(loader.OpenRead(path.c_str()));
    // Version 1 takes its size from its first face's picture.
    EXPECT_EQ(loader.GetWidth(), kW);
    EXPECT_EQ(loader.GetHeight(), kH);
    for (uint32_t n = 0; n < 6; ++n) {
      Surface face(kW, kH, 24);
      ASSERT_TRUE(loader.ReadFace(face.view)) << n;
      EXPECT_TRUE(AllNear(face, FaceColour(c.order[n]))) << "face " << n;
      // A pitch of kW + 3 pixels and a fill of 0x11 show which bytes ReadExtra touches: only byte
      // 3 of each pixel inside the width.
      Surface alpha(kW, kH, 32, kW + 3, 0x11);
      const bool hasAlpha = c.version == CJP6Loader::kVersion2Chunks && c.order[n] == 0;
      // The pair {3, 10} is a single run: the count byte stores the run length minus one, so 3
      // gives 4 pixels of alpha 10.
      EXPECT_EQ(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha), hasAlpha) << n;
      // With a plane: 4 pixels at 10, the rest untouched; without: all 255.
      for (int32_t i = 0; i < kW * kH; ++i) {
        const uint8_t want = hasAlpha ? (i < 4 ? 10 : 0x11) : 255;
        ASSERT_EQ(alpha.At(i % kW, i / kW)[3], want) << "face " << n << " pixel " << i;
        ASSERT_EQ(alpha.At(i % kW, i / kW)[0], 0x11);
      }
      EXPECT_EQ(alpha.At(kW, 0)[3], 0x11);  // the pitch's extra pixels stay
    }
    Surface extra(kW, kH, 24, 0, 0x33);
    // A read past the sixth face fails, writes nothing into the surface and leaves the face index
    // at 6.
    EXPECT_FALSE(loader.ReadFace(extra.view));  // a seventh face
    EXPECT_EQ(extra.bytes[0], 0x33);
    EXPECT_EQ(loader.GetFaceIndex(), 6u);
    EXPECT_TRUE(loader.Close());
    EXPECT_FALSE(loader.IsOpen());
  }
  // The log must stay empty for files without damage; Lines()[0] is streamed only when the check
  // fails.
  EXPECT_TRUE(Lines().empty()) << Lines()[0];
}

// Alpha payloads are pairs of run length minus one and value, filled left to right and wrapping
// from row to row at the surface's width, never into the pitch padding.
TEST_F(Jp6, AlphaRunsFillRowByRowAndStopAtTheSurfacesEnd) {
  struct Case {
    std::vector<uint8_t> payload;
    int32_t w, h, pitch;
    int32_t zeroed;  // pixels, in row order, whose alpha becomes 0
  } cases[] = {
      {{255, 0}, 20, 20, 20, 256},           // one run over 12 rows and 16 pixels
      {{255, 0}, 7, 5, 9, 35},               // longer than the surface: stops at its end
      {{2, 0, 0, 0x77, 4, 0, 9}, 4, 4, 4, 3 + 1 + 5},  // odd length: the lone byte is dropped
  };
  for (const Case& c : cases) {
    std::array<FacePlan, 6> plans;
    plans[2].alpha = c.payload;  // face 2 is delivered first
    const std::string path = WriteCube("alpha.jp6", plans);
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    ASSERT_TRUE(loader.OpenRead(path.c_str()));
    Surface face(kW, kH, 24);
    ASSERT_TRUE(loader.ReadFace(face.view));
    // The fill 0x77 marks untouched alpha; in the first case the 256 pixels are 12 full rows of 20
    // plus 16 more.
    Surface alpha(c.w, c.h, 32, c.pitch, 0x77);
    EXPECT_TRUE(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha));
    // Third case traced: (2, 0) zeroes pixels 0 to 2, (0, 0x77) sets pixel 3 to 0x77, the same as
    // the fill, (4, 0) zeroes pixels 4 to 8, and the trailing 9 has no value byte, so 9 pixels are
    // counted with pixel 3 excluded.
    for (int32_t i = 0; i < c.w * c.h; ++i)
      ASSERT_EQ(alpha.At(i % c.w, i / c.w)[3], i < c.zeroed && !(c.payload.size() == 7 && i == 3) ? 0 : 0x77)
          << "pixel " << i;
    // Pixels between the width and the pitch keep the fill in every case.
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = c.w; x < c.pitch; ++x) ASSERT_EQ(alpha.At(x, y)[3], 0x77);
    // A depth request finds its chunk or not, and stores nothing.
    EXPECT_FALSE(loader.ReadExtra(alpha.view, CJP6Loader::kDepth));
    loader.Close();
  }
}

// Only the exact text "v2.00.00" unlocks the loader: null, empty, another number, a capital letter
// or a trailing space all leave every later call failing.
TEST_F(Jp6, NothingWorksWithoutTheVersionCheck) {
  const std::string cube = WriteCube("cube.jp6");
  for (const char* text : {static_cast<const char*>(nullptr), "", "v2.00.01", "V2.00.00", "v2.00.00 "}) {
    CJP6Loader loader;
    EXPECT_FALSE(loader.CheckVersion(text));
    Surface face(kW, kH, 24), alpha(kW, kH, 32);
    EXPECT_FALSE(loader.OpenRead(cube.c_str()));
    EXPECT_FALSE(loader.ReadFace(face.view));
    EXPECT_FALSE(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha));
    const std::string out = PathOf("never.jp6");
    EXPECT_FALSE(loader.OpenWrite(out.c_str(), face.view));
    // A refused OpenWrite must not even create the output file.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(loader.WriteChunk(CJP6Loader::kJpeg, "x", 1));
    EXPECT_FALSE(loader.FinishWrite());
    EXPECT_FALSE(loader.Close());
  }
}

// Each case patches one 32-bit value into a sound cube, or truncates it, then checks the stage
// where reading stops; the first-delivered face 2 carries an alpha chunk, and any failure must log
// exactly one line.
TEST_F(Jp6, DamagedFilesFailWithOneLogLine) {
  std::array<FacePlan, 6> plans;
  plans[2].alpha = {1, 0};
  const auto good = ReadFile(WriteCube("good.jp6", plans));
  const uint32_t first = RecordAt(2);  // the record delivered first
  const uint32_t firstOffset = Get32(good, first + 4);
  const uint32_t firstSize = Get32(good, first + 8);
  // The AL chunk follows the JPG chunk, so it starts at the JPG chunk's start plus its 4-byte tag
  // plus the JPG length.
  const uint32_t alChunk = firstOffset + Get32(good, firstOffset + 4) + 4;
  // kSkipped: the face counts as read with its surface untouched, and the
  // face after it is read as it should be. kNone: nothing wrong for the
  // reader (the depth and face-count bytes are not checked).
  enum Stage { kOpen, kFace, kSkipped, kExtra, kNone };
  struct Case {
    const char* what;
    size_t at;  // where a 32-bit value is put; SIZE_MAX: cut the file there
    uint32_t value;
    Stage fails;
  } cases[] = {
      {"version 0x00020002", 4, 0x00020002, kOpen},
      {"magic", 0, 0x0058504A, kOpen},  // "JPX"
      {"five faces", 12, 0x00100518, kNone},  // bits 24, count 5, record size 16 kept
      {"32 bits per pixel", 12, 0x00100620, kNone},
      {"header cut short", SIZE_MAX, 60, kOpen},
      {"version field only", SIZE_MAX, 6, kOpen},
      {"offset past the end", first + 4, 0x7FFFFFF0, kSkipped},
      {"size past the end", first + 8, 0xFFFFFFF0, kSkipped},
      {"first chunk not JPG", firstOffset, 0x0046425A, kFace},  // "ZBF"
      {"JPG length zero", firstOffset + 4, 0, kSkipped},
      {"JPG length past the face", firstOffset + 4, firstSize, kSkipped},
      {"AL length zero", alChunk + 4, 0, kExtra},
      {"AL length past the face", alChunk + 4, 0x10000, kExtra},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = good;
    if (c.at == SIZE_MAX) {
      // For the truncation cases value is the new file length, e.g. 60 cuts the file inside the
      // face records.
      bytes.resize(c.value);
    } else {
      Put32(bytes, c.at, c.value);
    }
    const std::string path = WriteFile("bad.jp6", bytes);
    // The log is cleared for each case, so the count below covers only this file.
    Lines().clear();
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    const bool opened = loader.OpenRead(path.c_str());
    EXPECT_EQ(opened, c.fails != kOpen);
    // The fill 0x44 shows whether a refused or skipped face wrote any pixel.
    Surface face(kW, kH, 24, 0, 0x44);
    Surface alpha(kW, kH, 32);
    if (opened) {
      EXPECT_EQ(loader.ReadFace(face.view), c.fails != kFace);
      // A face refused outright does not advance the index; a skipped face still moves it to 1.
      EXPECT_EQ(loader.GetFaceIndex(), c.fails == kFace ? 0u : 1u);
      if (c.fails == kFace || c.fails == kSkipped) {
        EXPECT_EQ(face.bytes[0], 0x44);
      } else {
        EXPECT_TRUE(AllNear(face, FaceColour(2)));
      }
      if (c.fails == kSkipped) {
        Surface next(kW, kH, 24);
        EXPECT_TRUE(loader.ReadFace(next.view));
        // After a skipped first face, the second delivered face, face 0, reads normally.
        EXPECT_TRUE(AllNear(next, FaceColour(kOrderV2[1])));
      }
      if (c.fails == kExtra) {
        EXPECT_FALSE(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha));
      }
    }
    EXPECT_EQ(Lines().size(), c.fails == kNone ? 0u : 1u) << (Lines().empty() ? "" : Lines()[0]);
    loader.Close();
  }
}

// A JPEG that fails to decode still counts as a read face: ReadFace succeeds, the index advances
// and one "Jpg -" line is logged.
TEST_F(Jp6, DamagedPictureStillCountsAsRead) {
  auto bytes = ReadFile(WriteCube("cube.jp6"));
  const uint32_t offset = Get32(bytes, RecordAt(2) + 4);
  const uint32_t size = Get32(bytes, RecordAt(2) + 8);
  // Offset 8 skips the JPG chunk's tag and length, and the next two bytes keep the start-of-image
  // marker; everything after it, up to the face's size, is zeroed.
  for (uint32_t i = 8 + 2; i < size; ++i) bytes[offset + i] = 0;  // all but SOI
  const std::string path = WriteFile("bad.jp6", bytes);
  CJP6Loader loader;
  loader.CheckVersion("v2.00.00");
  ASSERT_TRUE(loader.OpenRead(path.c_str()));
  Surface face(kW, kH, 24);
  EXPECT_TRUE(loader.ReadFace(face.view));
  EXPECT_EQ(loader.GetFaceIndex(), 1u);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0].rfind("Jpg -", 0), 0u) << Lines()[0];
  // Face 0 is delivered second and decodes normally after the damaged face.
  EXPECT_TRUE(loader.ReadFace(face.view));  // the next face is sound
  EXPECT_TRUE(AllNear(face, FaceColour(0)));
  loader.Close();
}

TEST_F(Jp6, WriterRefusesWhatWouldCorruptTheFile) {
  CJP6Loader loader;
  loader.CheckVersion("v2.00.00");
  Surface argb(kW, kH, 32), rgb(kW, kH, 24);
  // Faces are written only from a 24-bit shape; a 32-bit shape is refused.
  EXPECT_FALSE(loader.OpenWrite(PathOf("a.jp6").c_str(), argb.view));
  const std::string path = PathOf("two.jp6");
  ASSERT_TRUE(loader.OpenWrite(path.c_str(), rgb.view));
  // A tag must fit four bytes with its terminator, so three characters is the longest accepted.
  EXPECT_FALSE(loader.BeginChunk("ABCD"));
  EXPECT_TRUE(loader.BeginChunk("ABC") && loader.EndChunk());
  // An extra plane before the first face has no face to belong to.
  EXPECT_FALSE(loader.WriteChunk(CJP6Loader::kAlpha, "\x01\x02", 2));
  const auto jpg = FlatJpeg(kW, kH, FaceColour(0));
  EXPECT_TRUE(loader.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size())));
  EXPECT_FALSE(loader.WriteChunk(CJP6Loader::kAlpha, nullptr, 2));
  EXPECT_FALSE(loader.WriteChunk(CJP6Loader::kAlpha, "\x01", 0));
  EXPECT_FALSE(loader.WriteChunk(0x200, "\x01", 1));
  // Face 0's flags stay 0x40 | 1 << 0; none of the three refused alpha writes set the 0x100 plane
  // bit.
  EXPECT_EQ(loader.GetHeader().faces[0].flags, 0x41u);  // no plane claimed
  EXPECT_TRUE(loader.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size())));
  EXPECT_TRUE(loader.FinishWrite());
  EXPECT_TRUE(loader.Close());
  // Two faces of six: the empty records have no size.
  const auto bytes = ReadFile(path);
  // The second face ends the file, and the unused records 2 to 5 keep size 0.
  EXPECT_EQ(Get32(bytes, RecordAt(1) + 4) + Get32(bytes, RecordAt(1) + 8), bytes.size());
  for (uint32_t i = 2; i < 6; ++i) EXPECT_EQ(Get32(bytes, RecordAt(i) + 8), 0u);

  // Six faces is the most a file holds.
  ASSERT_TRUE(loader.OpenWrite(path.c_str(), rgb.view));
  for (int i = 0; i < 6; ++i) loader.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size()));
  EXPECT_FALSE(loader.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size())));
  // An extra written after the refused seventh face still attaches to the sixth face.
  EXPECT_TRUE(loader.WriteChunk(CJP6Loader::kAlpha, "\x01\x02", 2));  // still the sixth face's
  EXPECT_TRUE(loader.FinishWrite());
  loader.Close();
}

// ReadExtra needs a face read first and a 32-bit target; when it refuses, it writes nothing, not
// even the 255 fill it uses for a face without a plane.
TEST_F(Jp6, ExtrasNeedAFaceReadAndAnAlphaSurface) {
  std::array<FacePlan, 6> plans;
  plans[2].alpha = {0, 5};
  const std::string path = WriteCube("cube.jp6", plans);
  CJP6Loader loader;
  loader.CheckVersion("v2.00.00");
  ASSERT_TRUE(loader.OpenRead(path.c_str()));
  Surface alpha(kW, kH, 32, 0, 0x66);
  EXPECT_FALSE(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha));
  for (uint8_t b : alpha.bytes) ASSERT_EQ(b, 0x66);
  // Nor does alpha go into anything but 32-bit pixels.
  Surface face(kW, kH, 24), notAlpha(kW, kH, 24, 0, 0x66);
  ASSERT_TRUE(loader.ReadFace(face.view));
  EXPECT_FALSE(loader.ReadExtra(notAlpha.view, CJP6Loader::kAlpha));
  EXPECT_FALSE(loader.ReadExtra(nullptr, CJP6Loader::kAlpha));
  for (uint8_t b : notAlpha.bytes) ASSERT_EQ(b, 0x66);
  EXPECT_TRUE(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha));
  // The pair {0, 5} is a single pixel of alpha 5, byte 3 of the first pixel.
  EXPECT_EQ(alpha.bytes[3], 5);
  loader.Close();
}

// A panorama's faces are decoded straight into 32-bit pixels on threads of
// their own: the pixels must be exactly those of the 24-bit face on a black
// surface under its alpha plane read into a cleared 32-bit surface.
TEST_F(Jp6, PanoramaFacesDecodeTo32BitsAsTheFaceAndItsAlphaPlane) {
  std::array<FacePlan, 6> plans;
  std::vector<uint8_t> noisy(static_cast<size_t>(kW) * kH * 3);
  uint32_t seed = 3;
  // A fixed linear congruential sequence gives noisy colours, so any per-pixel mismatch between
  // the two decode paths shows up.
  for (uint8_t& b : noisy) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  JpegLib_Encode(noisy.data(), kW, kH, 3, 90, plans[2].jpeg);
  // Opaque runs between others, across rows, short of the face's end.
  plans[2].alpha = {9, 255, 30, 0, 40, 128, 3, 255, 60, 7};
  // A plane over the whole face, then a second one over its start.
  plans[0].alpha = {255, 200, 255, 255, 127, 90};
  plans[0].alphaAgain = {4, 255, 5, 1};
  // A picture smaller than the face, and a damaged one.
  plans[5].jpeg = FlatJpeg(kW - 5, kH - 3, FaceColour(5));
  plans[5].alpha = {255, 40};
  plans[1].jpeg = std::vector<uint8_t>(300, 0x5A);
  plans[1].alpha = {20, 0};
  // Face 2's runs cover 10 + 31 + 41 + 4 + 61 = 147 of the 384 pixels, while the first two runs of
  // face 0 already cover 512, more than the face holds.
  const std::string path = WriteCube("panorama.jp6", plans);
  const int32_t pitch = kW + 3;
  // Decoding with alpha and decoding opaque are both compared against the same reference.
  for (bool withAlpha : {true, false}) {
    // reference reads each face the ordinary way, into a 24-bit surface and an alpha surface,
    // while loader reads the same file through the panorama path, so the two advance in step.
    CJP6Loader reference, loader;
    reference.CheckVersion("v2.00.00");
    loader.CheckVersion("v2.00.00");
    ASSERT_TRUE(reference.OpenRead(path.c_str()));
    ASSERT_TRUE(loader.OpenRead(path.c_str()));
    for (uint32_t n = 0; n < 6; ++n) {
      Surface colours(kW, kH, 24), alpha(kW, kH, 32);
      ASSERT_TRUE(reference.ReadFace(colours.view));
      const bool hasAlpha = reference.ReadExtra(alpha.view, CJP6Loader::kAlpha);
      CJP6Loader::PanoramaFace face;
      ASSERT_TRUE(loader.ReadPanoramaFace(face));
      EXPECT_EQ(face.hasAlpha, hasAlpha) << "face " << n;
      Surface decoded(kW, kH, 32, pitch, 0x77);
      // The 32-bit target has a pitch of kW + 3 pixels and a fill of 0x77, to catch writes into
      // the padding.
      CJP6Loader::DecodePanoramaFace(face, ViewOf(decoded.view), withAlpha);
      // Decoding consumes the face's stream and leaves it empty.
      EXPECT_FALSE(face.stream);
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
          const uint8_t* want = colours.At(x, y);
          const uint8_t* got = decoded.At(x, y);
          // Alpha comes from the reference plane only when decoding with alpha and the face has a
          // plane; otherwise it is 255.
          const uint8_t wantAlpha = withAlpha && hasAlpha ? alpha.At(x, y)[3] : 255;
          ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == wantAlpha)
              << "face " << n << " pixel " << x << "," << y << " alpha " << int(got[3]) << " for "
              << int(wantAlpha);
        }
        for (int32_t x = kW; x < pitch; ++x) ASSERT_EQ(decoded.At(x, y)[0], 0x77);
      }
    }
    // A seventh panorama read fails.
    EXPECT_FALSE(loader.ReadPanoramaFace(*std::make_unique<CJP6Loader::PanoramaFace>()));
  }
  // The damaged face 1 leaves log lines behind, which are cleared here.
  Lines().clear();
}

// Each error code maps to a fixed message; GetErrorText returns false even when it writes a
// message, and codes outside the table get the generic text.
TEST(Jp6Errors, MessagesByCode) {
  CJP6Loader loader;
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {{-8101, "Erreur de lecture !"},
               {-8103, "Erreur Lecture des donn\xE9s impossible !"},
               {-8104, "Erreur decompression des donn\xE9" "es impossible !"},
               {-8106, "Erreur Source de donn\xE9 inconnu !"},
               {-8110, "Erreur d'\xE9" "criture !"},
               {-8100, "Erreur inconu !"},
               {0, "Erreur inconu !"}};
  for (const Case& c : cases) {
    char buffer[64] = "";
    EXPECT_FALSE(loader.GetErrorText(c.code, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, c.text);
  }
  char small[8];
  // An 8-byte buffer gets the first seven characters and the terminating zero.
  loader.GetErrorText(-8105, small, sizeof small);
  EXPECT_STREQ(small, "Erreur ");
}

}  // namespace jp6_loader_test
