// The whole-file loader and the length-prefixed string reader.
#include "engine/items/loader.h"
#include "tests/engine/items/items_fixture.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"

#include <iterator>

using itemstest::DataFixture;

namespace {

// Reads the stream to its end without any translation, so zero bytes, CR LF and ^Z survive the
// comparison.
std::string Drain(std::istream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

// Runs with the developer-mode file manager over the data folder that DataFixture installs in the
// items host.
class BFLoaderTest : public DataFixture {};

TEST_F(BFLoaderTest, ReadsLooseFilesWholeAndInBinary) {
  // The explicit length keeps the embedded zero byte inside the string.
  const std::string bytes("line\r\none\0two\r\n\x1a tail", 20);
  PutFile("Spr\\Anim\\Bird.au2", bytes);
  // With the "Spr\\" prefix, "anim\\BIRD.au2" reaches Spr\Anim\Bird.au2 despite the different
  // case.
  CBFLoader loader("Spr\\");
  std::istream* in = loader.Open("anim\\BIRD.au2", std::ios::in);  // the mode changes nothing
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Drain(*in), bytes);  // zeros, CR LF and ^Z kept
  EXPECT_EQ(loader.GetOpenCount(), 1u);
  loader.Close(in);
  EXPECT_EQ(loader.GetOpenCount(), 0u);

  EXPECT_EQ(loader.Open("Anim\\Missing.au2", kLoaderOpenMode), nullptr);
  // A temporary loader with no prefix opens the full name. Its stream is released when the
  // temporary ends.
  EXPECT_EQ(CBFLoader().Open("Spr\\Anim\\Bird.au2", kLoaderOpenMode) != nullptr, true);  // freed with its loader
  EXPECT_TRUE(itemstest::LogLines().empty());  // a missing file is no error of the loader
}

// Two opens of one file, even in different case, give separate streams with separate read
// positions.
TEST_F(BFLoaderTest, StreamsAreIndependentAndOwnedUntilClosed) {
  PutFile("a.txt", "abcdef");
  PutFile("empty.txt", "");
  CBFLoader loader;
  std::istream* first = loader.Open("a.txt", kLoaderOpenMode);
  std::istream* second = loader.Open("A.TXT", kLoaderOpenMode);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  char c = 0;
  first->get(c);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(Drain(*second), "abcdef");
  EXPECT_EQ(Drain(*first), "bcdef");

  std::istream* empty = loader.Open("empty.txt", kLoaderOpenMode);
  ASSERT_NE(empty, nullptr);
  // An empty file still opens; its first peek is end of file.
  EXPECT_EQ(empty->peek(), std::char_traits<char>::eof());

  std::istringstream foreign("x");
  loader.Close(&foreign);  // not one of ours: nothing happens
  loader.Close(nullptr);
  // Three streams remain: first, second and empty. The foreign stream and nullptr were ignored.
  EXPECT_EQ(loader.GetOpenCount(), 3u);
  loader.Close(second);
  EXPECT_EQ(loader.GetOpenCount(), 2u);
  EXPECT_EQ(Drain(*first), "");  // the other stream is untouched
  // The loader frees the streams still open when it goes.
}

// Rebuilds the core with DEVMODE=0, so names resolve through an install table into an archive.
// files_ is reset first because MakeCore makes a new file manager.
TEST_F(BFLoaderTest, ReadsPackedArchiveEntries) {
  files_.reset();
  MakeCore(false);
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "Walk \"1 12\" loop { go Run }\r\n";
  tools::BigFileWriter archive;
  // The two entries differ only in the third argument, so both settings are read back.
  archive.AddFile("Spr\\Walk.au2", big, true);
  archive.AddFile("Spr\\Stored.aut", std::string("stored"), false);
  PutFile("cd1/cmn_cmn.bf", std::string(reinterpret_cast<const char*>(archive.Build().data()), archive.Build().size()));
  tools::InstallTable table;
  table.archives = {{"cmn_cmn.bf", 0, 1}};
  table.files = {{"Spr\\Walk.au2", 0, 1}, {"Spr\\Stored.aut", 0, 1}};
  PutFile("CMN/CMN/INS/Install.ins", tools::BuildInstallTable(table));
  ASSERT_TRUE(files_->LoadFileTable("INS\\Install.ins"));

  CBFLoader loader("Spr\\");
  std::istream* packed = loader.Open("Walk.au2", kLoaderOpenMode);
  std::istream* stored = loader.Open("Stored.aut", kLoaderOpenMode);
  ASSERT_TRUE(packed && stored);
  EXPECT_EQ(Drain(*packed), big);
  EXPECT_EQ(Drain(*stored), "stored");
  loader.Close(packed);
  loader.Close(stored);
}

// Once the items host is cleared, a default loader has no file manager to open with. A loader
// given files_ directly still opens.
TEST_F(BFLoaderTest, WithoutAFileManagerNothingOpens) {
  SetItemsHost(nullptr);
  PutFile("a.txt", "abc");
  CBFLoader loader;
  EXPECT_EQ(loader.Open("a.txt", kLoaderOpenMode), nullptr);
  CBFLoader explicitFiles("", files_.get());
  EXPECT_NE(explicitFiles.Open("a.txt", kLoaderOpenMode), nullptr);
}

class ReadFileStringTest : public DataFixture {};

TEST_F(ReadFileStringTest, ReadsLengthPrefixedTexts) {
  std::string data;
  auto put32 = [&data](int32_t v) {
    // Writes the value low byte first.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  };
  put32(5);
  data += "Hello";
  put32(0);
  // A length of 0 and a length of -3 both read as "" and consume no text, since "end" follows
  // straight after.
  put32(-3);
  put32(3);
  data += "end";
  PutFile("record.bin", data);
  int32_t handle = 0;
  ASSERT_TRUE(files_->Open(&handle, "record.bin", "rb"));
  std::string out = "stale";
  const char* expected[] = {"Hello", "", "", "end"};
  for (const char* e : expected) {
    EXPECT_TRUE(ReadFileString(files_.get(), handle, out));
    EXPECT_EQ(out, e);
  }
  files_->Close(handle);

  out = "stale";
  // Even after Close, or with no file manager, ReadFileString returns true and leaves the output
  // empty.
  EXPECT_TRUE(ReadFileString(files_.get(), handle, out));  // no longer open
  EXPECT_EQ(out, "");
  out = "stale";
  EXPECT_TRUE(ReadFileString(nullptr, 1, out));
  EXPECT_EQ(out, "");
}

}  // namespace
