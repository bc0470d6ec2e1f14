// Pictures reached through the engine's file manager: loose files and
// entries of ".bf" archives, stored or packed.
#include "engine/files/file_manager.h"
#include "engine/video/jp6_loader.h"
#include "engine/video/video_files.h"
#include "picture_fixture.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

#include <memory>

namespace archive_test {
namespace {

using namespace picture_test;

constexpr int32_t kSide = 32;
constexpr uint32_t kOrder[6] = {2, 0, 5, 1, 3, 4};

Bgr FaceColour(uint32_t i) {
  return {static_cast<uint8_t>(30 + 35 * i), static_cast<uint8_t>(200 - 30 * i), static_cast<uint8_t>(90 + 20 * i)};
}

class PicturesInFiles : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    root_ = dir_ / "root";
    std::filesystem::create_directories(root_ / "CMN" / "MED" / "Pano");
    files_ = std::make_unique<CFileManager>();
    files_->SetDataFolder("datas");
    files_->SetRootFolder(root_.c_str());
    files_->SetLanguage(0);
    files_->SetQualityTier(2);
    access_ = std::make_unique<CFileManagerAccess>(files_.get());
    SetVideoFileAccess(access_.get());
  }
  void TearDown() override {
    SetVideoFileAccess(nullptr);
    access_.reset();
    files_.reset();
    PictureTest::TearDown();
  }
  // Lists the archive's entries and the loose file, and writes the table.
  void LoadTable(const std::vector<tools::InstallTable::File>& entries) {
    tools::InstallTable table;
    table.files = entries;
    const auto text = tools::BuildInstallTable(table);
    std::filesystem::create_directories(root_ / "CMN" / "CMN" / "INS");
    WriteFile("root/CMN/CMN/INS/Install.ins", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(files_->LoadFileTable("INS\\Install.ins"));
  }
  // Writes a six-face cube with an alpha plane on its first face.
  void WriteCube(const char* name) {
    CJP6Loader writer;
    ASSERT_TRUE(writer.CheckVersion("v2.00.00"));
    Surface shape(kSide, kSide, 24);
    ASSERT_TRUE(writer.OpenWrite(name, shape.view));
    const uint8_t alpha[] = {255, 0, 255, 0, 255, 0, 255, 0};  // 1024 pixels: the whole face
    for (uint32_t i = 0; i < 6; ++i) {
      const auto jpg = FlatJpeg(kSide, kSide, FaceColour(i));
      ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kJpeg, jpg.data(), static_cast<uint32_t>(jpg.size())));
      if (i == 0) {
        ASSERT_TRUE(writer.WriteChunk(CJP6Loader::kAlpha, alpha, sizeof alpha));
      }
    }
    ASSERT_TRUE(writer.FinishWrite());
    ASSERT_TRUE(writer.Close());
  }
  void ExpectCube(const char* name) {
    CJP6Loader loader;
    loader.CheckVersion("v2.00.00");
    ASSERT_TRUE(loader.OpenRead(name)) << name;
    ASSERT_EQ(loader.GetWidth(), kSide);
    for (uint32_t n = 0; n < 6; ++n) {
      Surface face(kSide, kSide, 24);
      ASSERT_TRUE(loader.ReadFace(face.view));
      EXPECT_TRUE(AllNear(face, FaceColour(kOrder[n]))) << name << " face " << n;
      Surface alpha(kSide, kSide, 32, 0, 0x99);
      EXPECT_EQ(loader.ReadExtra(alpha.view, CJP6Loader::kAlpha), kOrder[n] == 0);
      EXPECT_EQ(alpha.At(kSide - 1, kSide - 1)[3], kOrder[n] == 0 ? 0 : 255);
    }
    EXPECT_TRUE(loader.Close());
  }

  std::filesystem::path root_;
  std::unique_ptr<CFileManager> files_;
  std::unique_ptr<CFileManagerAccess> access_;
};

TEST_F(PicturesInFiles, CubesWrittenLooseAndReadFromLooseFilesAndArchives) {
  LoadTable({{"Pano\\Loose.jp6", 255, 0}, {"Pano\\Stored.jp6", 254, 1}, {"Pano\\Packed.jp6", 254, 1}});
  WriteCube("Pano\\Loose.jp6");
  const auto bytes = ReadFile((root_ / "CMN" / "MED" / "Pano" / "Loose.jp6").string());
  ASSERT_GT(bytes.size(), 110u);
  ExpectCube("Pano\\Loose.jp6");

  tools::BigFileWriter archive;
  archive.AddFile("Pano\\Stored.jp6", bytes, false);
  archive.AddFile("Pano\\Packed.jp6", bytes, true);
  std::filesystem::create_directories(root_ / "LOC" / "FR");
  ASSERT_TRUE(archive.WriteTo((root_ / "LOC" / "FR" / "patch.bf").string()));
  ExpectCube("Pano\\Stored.jp6");
  ExpectCube("pano/packed.JP6");
  EXPECT_TRUE(Lines().empty()) << Lines()[0];

  // A name the file manager does not know opens nothing.
  CJP6Loader loader;
  loader.CheckVersion("v2.00.00");
  EXPECT_FALSE(loader.OpenRead("Pano\\Missing.jp6"));
  EXPECT_FALSE(loader.IsOpen());
}

TEST_F(PicturesInFiles, ArchiveEntriesAreStreamsThatCannotBeWritten) {
  LoadTable({{"Pics\\One.jpg", 254, 1}});
  const auto jpg = FlatJpeg(9, 5, {1, 2, 250});
  tools::BigFileWriter archive;
  archive.AddFile("Pics\\One.jpg", jpg, true);
  std::filesystem::create_directories(root_ / "LOC" / "FR");
  ASSERT_TRUE(archive.WriteTo((root_ / "LOC" / "FR" / "patch.bf").string()));

  int32_t handle = 0;
  ASSERT_TRUE(GetVideoFileAccess()->Open(&handle, "Pics\\One.jpg", "rb"));
  CJpegReader reader(handle);
  EXPECT_EQ(reader.GetSize(), jpg.size());
  EXPECT_FALSE(reader.Write("x", 1));
  reader.ReadHeader();
  EXPECT_EQ(reader.Tell(), static_cast<int32_t>(jpg.size()));
  Surface face(9, 5, 24);
  reader.Decode(face.view);
  EXPECT_TRUE(AllNear(face, {1, 2, 250}));
  reader.Seek(2, false);
  reader.Seek(3, true);
  EXPECT_EQ(reader.Tell(), 5);
  uint8_t byte = 0;
  EXPECT_TRUE(reader.Read(&byte, 1));
  EXPECT_EQ(byte, jpg[5]);
  files_->Close(handle);
  EXPECT_EQ(reader.Tell(), -1);
  EXPECT_EQ(reader.GetSize(), 0u);
  EXPECT_FALSE(reader.Read(&byte, 1));
}

}  // namespace
}  // namespace archive_test
