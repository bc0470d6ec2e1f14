#include "tests/support/config_fixture.h"
#include "engine/files/file_manager.h"
#include "platform/win32/codepage.h"
#include "platform/win32/path.h"
#include "tests/engine/files/test_util.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <iterator>
#include <memory>
#include <string>

using namespace files_test;

namespace {

std::vector<std::string> g_logLines;
void CaptureLog(const char* line) { g_logLines.emplace_back(line); }  // the log's debugger output

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logLines.clear();
    win32::SetDebugOutputSink(&CaptureLog);
  }
  void TearDown() override {
    fm_.reset();
    win32::SetDebugOutputSink(nullptr);
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
    win32::SetDriveRoot('D', nullptr);
  }
  // A core reading its configuration from the scratch folder.
  void MakeCore(bool devMode, const std::string& more = "") {
    dir_.Put("home/config.ini", std::string("[OPTION]\r\nDEVMODE=") + (devMode ? "1" : "0") + "\r\n" + more);
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    fm_ = std::make_unique<CFileManager>();
    fm_->SetDataFolder("datas");
    fm_->SetRootFolder(Root().c_str());
    fm_->SetLanguage(0);  // FR
    fm_->SetQualityTier(2);  // MED
  }
  std::string Root() const { return (dir_.path() / "root").string(); }
  // The whole content of a name opened through the file manager, or "<none>".
  std::string ReadThrough(const char* name, const char* mode = "rb") {
    int32_t h = 0;
    if (!fm_->Open(&h, name, mode)) {
      fm_->Close(h);
      return "<none>";
    }
    std::string out;
    char buf[5];
    int32_t n;
    while ((n = fm_->ReadFileData(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    fm_->Close(h);
    return out;
  }
  void PutTable(const tools::InstallTable& t) { dir_.Put("root/CMN/CMN/INS/Install.ins", tools::BuildInstallTable(t)); }

  ScratchDir dir_{"filemanager"};
  std::unique_ptr<CFileManager> fm_;
};

TEST_F(FileManagerTest, DeveloperModeTriesTheFoldersInOrder) {
  MakeCore(true);
  EXPECT_TRUE(fm_->LoadFileTable(nullptr));
  // The same name in every candidate folder; each is removed in turn.
  const char* folders[] = {"root/LOC/FR/MED/", "root/LOC/FR/CMN/", "root/CMN/MED/", "root/CMN/CMN/", "root/"};
  for (const char* f : folders) dir_.Put(std::string(f) + "Scp/Global.scp", std::string(f));
  for (const char* f : folders) {
    EXPECT_EQ(ReadThrough("scp\\GLOBAL.scp"), f);
    std::filesystem::remove(dir_.path() / (std::string(f) + "Scp/Global.scp"));
  }
  EXPECT_EQ(ReadThrough("Scp\\Global.scp"), "<none>");
  // Another language and tier change the first two and the third folder.
  dir_.Put("root/LOC/UK/HIG/a.txt", std::string("uk-hig"));
  dir_.Put("root/CMN/HIG/b.txt", std::string("cmn-hig"));
  fm_->SetLanguage(1);
  fm_->SetQualityTier(3);
  EXPECT_EQ(ReadThrough("a.txt"), "uk-hig");
  EXPECT_EQ(ReadThrough("b.txt"), "cmn-hig");
  EXPECT_STREQ(fm_->GetQualityFolder(), "HIG\\");
  fm_->SetQualityTier(9);
  EXPECT_STREQ(fm_->GetQualityFolder(), "CMN\\");
  fm_->SetLanguage(13);
  EXPECT_EQ(fm_->GetLanguageFolder(), nullptr);
}

TEST_F(FileManagerTest, InstallTableLoading) {
  MakeCore(false);
  tools::InstallTable t;
  t.hasVersion = true;
  t.major = 1, t.minor = 2, t.patch = 3;
  t.archives = {{"loc_FR_med.bf", 0, 1}};
  t.files = {{"Loose.txt", 255, 0}};
  PutTable(t);
  dir_.Put("root/CMN/CMN/Loose.txt", std::string("loose"));
  EXPECT_FALSE(fm_->LoadFileTable(nullptr));
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  int a, b, c;
  GetCoreConfig()->GetGameVersion(a, b, c);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(ReadThrough("loose.TXT"), "loose");
  EXPECT_FALSE(fm_->LoadFileTable("INS\\Install.ins"));  // loaded once
  fm_->Reset();
  fm_->SetRootFolder(Root().c_str());
  EXPECT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));

  struct Case {
    const char* name;
    std::string text;
    bool result;
    const char* readable;  // a file the table must (or must not) list
    bool listed;
  } cases[] = {
      {"no version line", "AddFile(\"Loose.txt\",255,0)\r\n", true, "Loose.txt", true},
      {"archive at location 3", "AddBigFile(\"x.bf\",3,1)\r\nAddFile(\"Loose.txt\",255,0)\r\n", false, nullptr, false},
      {"file at location 7", "AddFile(\"Loose.txt\",7,0)\r\n", false, nullptr, false},
      {"last line without a line feed", "AddFile(\"Other.txt\",255,0)\r\nAddFile(\"Loose.txt\",255,0)", true,
       "Loose.txt", false},
      {"reading stops at another line", "AddFile(\"Other.txt\",255,0)\r\n;x\r\nAddFile(\"Loose.txt\",255,0)\r\n",
       true, "Loose.txt", false},
      {"missing fields keep the last ones", "AddFile(\"Loose.txt\")\r\n", true, "Loose.txt", true},
      {"location cut to a byte", "AddFile(\"Loose.txt\",511,0)\r\n", true, "Loose.txt", true},
  };
  for (const Case& k : cases) {
    fm_->Reset();
    fm_->SetRootFolder(Root().c_str());
    dir_.Put("root/CMN/CMN/INS/Install.ins", k.text);
    EXPECT_EQ(fm_->LoadFileTable("INS\\Install.ins"), k.result) << k.name;
    if (k.readable) {
      EXPECT_EQ(ReadThrough(k.readable) == "loose", k.listed) << k.name;
    }
  }
}

TEST_F(FileManagerTest, ArchivesPatchAndLooseFiles) {
  MakeCore(false);
  auto archive = [&](const std::string& rel, const std::string& tag, bool packed) {
    tools::BigFileWriter w;
    w.AddFile("Scp\\Global.scp", tag, packed);
    w.AddFile("Only\\" + tag + ".txt", tag, packed);
    dir_.Put(rel, w.Build());
  };
  archive("root/cd1/loc_FR_med.bf", "fr-med", true);
  archive("root/cd1/cmn_cmn.bf", "cmn-cmn", false);
  archive("root/cd2/loc_FR_cmn.bf", "cd2", true);
  tools::BigFileWriter patch;
  patch.AddFile("Only\\patch.txt", std::string("patch"), true);
  patch.AddFile("Only\\cd2.txt", std::string("patch"), false);
  dir_.Put("root/LOC/FR/patch.bf", patch.Build());
  dir_.Put("root/LOC/FR/CMN/Loose.txt", std::string("loose"));
  tools::InstallTable t;
  t.archives = {{"loc_FR_med.bf", 0, 1}, {"cmn_cmn.bf", 0, 1}, {"loc_FR_cmn.bf", 1, 1}};
  t.files = {{"Scp\\Global.scp", 0, 1},       {"Only\\cmn-cmn.txt", 0, 1}, {"Only\\patch.txt", 255, 1},
             {"Only\\patch.txt", 254, 1},     {"Only\\patch.txt", 255, 1}, {"Loose.txt", 255, 0},
             {"Only\\cd2.txt", 254, 1},       {"Only\\cd2.txt", 1, 1},     {"Packed\\Loose.txt", 255, 1},
             {"Only\\fr-med.txt", 1, 1}};
  PutTable(t);
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"Scp\\Global.scp", "fr-med"},  // the first archive name wins
      {"scp/global.SCP", "fr-med"},   // any case, forward slashes
      {"Only\\cmn-cmn.txt", "cmn-cmn"},  // found after the names that lack it
      {"Only\\patch.txt", "patch"},   // 255, 254, 255 leaves 254
      {"Loose.txt", "loose"},
      {"Only\\cd2.txt", "patch"},     // 254, 1 without a drive letter: the patch archive
      {"Packed\\Loose.txt", "<none>"},  // packed but listed only as loose
      {"Only\\fr-med.txt", "<none>"},   // at location 1, whose archives lack it
      {"Not\\Listed.txt", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.name), c.content) << c.name;

  // Archive names per language and tier: HD1 has no tier name of its own,
  // unknown tiers and languages use "cmn".
  struct Names {
    int32_t language, tier;
    const char* content;
  } names[] = {{0, 2, "fr-med"}, {0, 4, "cmn-cmn"}, {0, 9, "cmn-cmn"}, {13, 2, "cmn-cmn"}, {1, 2, "cmn-cmn"}};
  for (const Names& n : names) {
    fm_->SetLanguage(n.language);
    fm_->SetQualityTier(n.tier);
    EXPECT_EQ(ReadThrough("Scp\\Global.scp"), n.content) << n.language << "/" << n.tier;
  }
  fm_->SetLanguage(0);
  fm_->SetQualityTier(2);

  // A drive letter makes location 1 the choice; its archive lives in cd2\.
  fm_->SetDriveLetter(1, 'D');
  EXPECT_EQ(ReadThrough("Only\\cd2.txt"), "cd2");

  // GetFullPath: loose files only, names as listed.
  char path[CFileManager::kMaxPath];
  EXPECT_TRUE(fm_->GetFullPath(path, "loose.txt"));
  EXPECT_EQ(std::string(path), Root() + "\\LOC\\FR\\CMN\\loose.txt");
  EXPECT_FALSE(fm_->GetFullPath(path, "Scp\\Global.scp"));
  EXPECT_FALSE(fm_->GetFullPath(path, "Only\\patch.txt"));
}

TEST_F(FileManagerTest, ArchivedNamesMatchAccentedLettersInAnyCase) {
  MakeCore(false);
  tools::BigFileWriter w;
  w.AddFile("D\xE9" "cor\\\xC9t\xE9.txt", std::string("summer"), true);  // "Décor\Été.txt" in 1252
  w.AddFile("\xDF.txt", std::string("ya"), false);  // "Я.txt" in 1251, "ß.txt" in 1252
  dir_.Put("root/cd1/loc_FR_med.bf", w.Build());
  tools::InstallTable t;
  t.archives = {{"loc_FR_med.bf", 0, 1}};
  t.files = {{"d\xE9" "cor\\\xE9t\xE9.TXT", 0, 1}, {"\xFF.txt", 0, 1}};
  PutTable(t);
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  EXPECT_EQ(ReadThrough("D\xC9" "COR/\xC9T\xC9.txt"), "summer");
  EXPECT_EQ(ReadThrough("d\xE9" "cor\\\xE9t\xE9.txt"), "summer");
  EXPECT_EQ(ReadThrough("\xFF.txt"), "<none>");  // ÿ is no small ß
  win32::SetCodePage(1251);
  fm_ = std::make_unique<CFileManager>();  // a table is loaded once
  fm_->SetRootFolder(Root().c_str());
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  EXPECT_EQ(ReadThrough("\xFF.TXT"), "ya");  // я finds Я
  win32::SetCodePage(1252);
}

TEST_F(FileManagerTest, AMissingArchiveFailsTheOpenAtOnce) {
  MakeCore(false);
  tools::BigFileWriter w;
  w.AddFile("a.txt", std::string("cmn"), false);
  dir_.Put("root/cd1/cmn_cmn.bf", w.Build());
  tools::InstallTable t;
  t.archives = {{"loc_FR_med.bf", 0, 1}, {"cmn_cmn.bf", 0, 1}};
  t.files = {{"a.txt", 0, 1}};
  PutTable(t);
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  GetCoreConfig()->SetLogFlag(true);
  EXPECT_EQ(ReadThrough("a.txt"), "<none>");
  ASSERT_EQ(g_logLines.size(), 1u);
  EXPECT_EQ(g_logLines[0], "BigFile Error -5100\tFile cannot be opened.(0).\n");
  // It is tried again by the next open.
  dir_.Put("root/cd1/loc_FR_med.bf", w.Build());
  EXPECT_EQ(ReadThrough("a.txt"), "cmn");
}

TEST_F(FileManagerTest, ExternalLocationsUseTheDriveRoot) {
  MakeCore(false, "[INSTALL]\r\nCD3=d\r\n");
  win32::SetDriveRoot('D', (dir_.path() / "drive").c_str());
  tools::BigFileWriter w;
  w.AddFile("x\\y.bin", std::string("on the drive"), true);
  dir_.Put("drive/datas/loc_FR_cmn.bf", w.Build());
  dir_.Put("drive/datas/CMN/MED/plain.txt", std::string("plain on the drive"));
  tools::InstallTable t;
  t.archives = {{"loc_FR_cmn.bf", 2, 0}};
  t.files = {{"x\\y.bin", 2, 1}, {"plain.txt", 2, 0}};
  PutTable(t);
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  EXPECT_EQ(fm_->GetDriveLetter(2), 'd');
  EXPECT_EQ(ReadThrough("x\\y.bin"), "on the drive");
  EXPECT_EQ(ReadThrough("plain.txt"), "plain on the drive");
  char path[CFileManager::kMaxPath];
  EXPECT_TRUE(fm_->GetFullPath(path, "PLAIN.TXT"));
  EXPECT_STREQ(path, "d:\\datas\\CMN\\MED\\PLAIN.TXT");
}

TEST_F(FileManagerTest, HandlesReadsWritesAndStrings) {
  MakeCore(true);
  ASSERT_TRUE(fm_->LoadFileTable(nullptr));
  Bytes record;
  auto putString = [&](const std::string& s, int32_t length) {
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i)));
    record.insert(record.end(), s.begin(), s.end());
  };
  putString("hello", 5);
  putString("", 0);
  putString("", -3);
  putString(std::string(70000, 'x'), 70000);
  putString(std::string("cut\0here", 8), 8);
  record.push_back(0x7A);
  dir_.Put("root/CMN/CMN/rec.bin", record);

  int32_t h = 0;
  ASSERT_TRUE(fm_->Open(&h, "rec.bin", "rb"));
  std::string text;
  const char* expected[] = {"hello", "", "", nullptr, "cut"};
  for (const char* e : expected) {
    EXPECT_TRUE(fm_->ReadFileString(h, text));
    EXPECT_EQ(text, e ? std::string(e) : std::string(65535, 'x'));
  }
  uint8_t last = 0;
  EXPECT_EQ(fm_->ReadFileData(h, &last, 1), 1);  // the reader stayed in step
  EXPECT_EQ(last, 0x7A);
  EXPECT_EQ(fm_->ReadFileData(h, &last, 0), 0);
  EXPECT_EQ(fm_->ReadFileData(h, nullptr, 4), 0);
  EXPECT_EQ(fm_->ReadFileData(h + 100, &last, 1), 0);
  EXPECT_EQ(fm_->Write(h + 100, "x", 1), -1);
  EXPECT_NE(fm_->GetFileEntry(h), nullptr);
  fm_->Close(h);
  EXPECT_EQ(fm_->GetFileEntry(h), nullptr);

  // A failed open keeps its handle with an empty record.
  int32_t missing = 0;
  EXPECT_FALSE(fm_->Open(&missing, "nothing.bin", "rb"));
  EXPECT_EQ(missing, h + 1);
  ASSERT_NE(fm_->GetFileEntry(missing), nullptr);
  EXPECT_EQ(fm_->GetFileEntry(missing)->file, nullptr);
  EXPECT_EQ(fm_->Write(missing, "x", 1), -1);
  fm_->Close(missing);

  // Names that do not fit a path buffer with their folders open nothing.
  int32_t longName = 0;
  EXPECT_FALSE(fm_->Open(&longName, std::string(300, 'n').c_str(), "rb"));
  fm_->Close(longName);
  char path[CFileManager::kMaxPath];
  EXPECT_FALSE(fm_->GetFullPath(path, std::string(300, 'n').c_str()));

  // Writing a disk file, and many handles at once.
  int32_t w = 0;
  ASSERT_TRUE(fm_->Open(&w, "out.txt", "wt"));
  EXPECT_EQ(fm_->Write(w, "a\nb", 3), 3);
  EXPECT_TRUE(fm_->WriteByte(w, '\n'));
  fm_->Close(w);
  EXPECT_EQ(ReadThrough("out.txt"), "a\r\nb\r\n");
  EXPECT_EQ(ReadThrough("out.txt", "rt"), "a\nb\n");
  std::vector<int32_t> open;
  for (int i = 0; i < 300; ++i) {
    int32_t k = 0;
    ASSERT_TRUE(fm_->Open(&k, "rec.bin", "rb"));
    open.push_back(k);
  }
  for (int32_t k : open) {
    uint8_t b[4];
    EXPECT_EQ(fm_->ReadFileData(k, b, 4), 4);
    fm_->Close(k);
  }
}

TEST_F(FileManagerTest, StreamsOverArchiveEntriesAndLooseFiles) {
  MakeCore(false);
  const Bytes content = TextLike(10000, 3);
  tools::BigFileWriter w;
  w.AddFile("Db\\Scene.db", content, true);
  w.AddFile("Db\\Stored.db", content, false);
  dir_.Put("root/LOC/FR/patch.bf", w.Build());
  dir_.Put("root/CMN/MED/pic.tga", std::string("picture"));
  tools::InstallTable t;
  t.files = {{"Db\\Scene.db", 254, 1}, {"Db\\Stored.db", 254, 1}, {"pic.tga", 255, 0}};
  PutTable(t);
  ASSERT_TRUE(fm_->LoadFileTable("INS\\Install.ins"));
  const std::string expect(content.begin(), content.end());
  for (const char* name : {"db\\scene.db", "Db\\Stored.db"}) {
    std::istream* s = fm_->OpenStream(name, std::ios::in | std::ios::binary);
    ASSERT_NE(s, nullptr) << name;
    std::string all((std::istreambuf_iterator<char>(*s)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, expect);
    EXPECT_TRUE(s->eof() || s->peek() == EOF);
    s->clear();
    s->seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<int64_t>(s->tellg()), static_cast<int64_t>(content.size()));
    // An offset from the end counts backwards, as the archive's own origin.
    s->seekg(10, std::ios::end);
    EXPECT_EQ(static_cast<int64_t>(s->tellg()), static_cast<int64_t>(content.size() - 10));
    char tail[10];
    EXPECT_TRUE(s->read(tail, 10));
    EXPECT_EQ(std::string(tail, 10), expect.substr(expect.size() - 10));
    s->seekg(-1, std::ios::end);  // past the end
    EXPECT_TRUE(s->fail());
    s->clear();
    s->seekg(0);
    char head[100];
    EXPECT_TRUE(s->read(head, 100));
    EXPECT_EQ(std::string(head, 100), expect.substr(0, 100));
    EXPECT_TRUE(s->unget());
    EXPECT_EQ(s->get(), expect[99]);
    EXPECT_EQ(s->rdbuf()->sputc('x'), EOF);  // writing fails
    EXPECT_TRUE(fm_->CloseStream(s));
  }
  // Text mode: CR LF reads as LF; a packed entry cannot be read that way.
  std::istream* text = fm_->OpenStream("Db\\Stored.db", std::ios::in);
  ASSERT_NE(text, nullptr);
  std::string lf((std::istreambuf_iterator<char>(*text)), std::istreambuf_iterator<char>());
  std::string crlfToLf;
  for (size_t i = 0; i < expect.size(); ++i)
    if (!(expect[i] == '\r' && i + 1 < expect.size() && expect[i + 1] == '\n')) crlfToLf += expect[i];
  EXPECT_EQ(lf, crlfToLf);
  EXPECT_TRUE(fm_->CloseStream(text));
  EXPECT_EQ(fm_->OpenStream("Db\\Scene.db", std::ios::in), nullptr);

  std::istream* loose = fm_->OpenStream("PIC.TGA", std::ios::binary);
  ASSERT_NE(loose, nullptr);
  std::string word;
  *loose >> word;
  EXPECT_EQ(word, "picture");
  EXPECT_TRUE(fm_->CloseStream(loose));
  EXPECT_EQ(fm_->OpenStream("db/scene.db", std::ios::binary), nullptr);  // streams keep the separators
  EXPECT_EQ(fm_->OpenStream("missing", std::ios::binary), nullptr);
  EXPECT_FALSE(fm_->CloseStream(nullptr));
}

}  // namespace
