// The print manager prints into PDFs kept in a test folder (never on a real
// printer); the pages are read back with the poppler tools.
#include "engine/ui/print_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/database.h"
#include "engine/files/file_manager.h"
#include "engine/files/string_manager.h"
#include "engine/world/world_host.h"
#include "platform/gdi/gdi.h"
#include "platform/jpeg/jpeg.h"
#include "platform/win32/window.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/config_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pdf_tools.h"
#include "tools/files/strtable_writer.h"

namespace {

// Draft quality: 75 dpi, so a page is 620 x 877 device pixels and a page
// rasterised at 75 dpi shows device pixels one to one.
constexpr int kDpi = 75;
// At 75 dpi a 595.2 x 841.92 pt page is 595.2 * 75 / 72 = 620 by 841.92 * 75 / 72 = 877 pixels, so
// raster coordinates here are device pixels.
constexpr int kWp = 620, kHp = 877;

// Pixels of a picture in blocks of colour, top row first (0x00RRGGBB).
using Painter = uint32_t (*)(int x, int y, int width, int height);

// Fills a buffer of three bytes per pixel row by row from the painter, encodes it and writes the
// bytes to the path. The path is returned so callers can use the call's result directly. A failed
// encode is only a non-fatal expectation, so the file is still written.
std::string WriteJpeg(const std::string& path, int width, int height, Painter paint) {
  std::vector<uint8_t> bgr(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c = paint(x, y, width, height);
      uint8_t* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // The painter's 0x00RRGGBB keeps blue in its low byte, so the bytes go in blue, green, red
      // order; 0xFF0000 becomes {0x00, 0x00, 0xFF}.
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  std::vector<uint8_t> jpeg;
  EXPECT_TRUE(JpegLib_Encode(bgr.data(), width, height, 3, 100, jpeg));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return path;
}

// For a width of 300, x 0..99 is red, 100..199 green and 200..299 blue; Halves splits a width of
// 200 at x = 100.
uint32_t Thirds(int x, int, int width, int) { return x < width / 3 ? 0xFF0000 : x < 2 * width / 3 ? 0x00FF00 : 0x0000FF; }
uint32_t Halves(int x, int, int width, int) { return x < width / 2 ? 0xFF0000 : 0x0000FF; }

// Colours compared per channel within a JPEG's tolerance.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  // Only the three low bytes are compared, each within 6: 0xF9 passes against 0xFF, 0xF8 does not.
  for (int shift : {0, 8, 16}) {
    int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
    if (std::abs(a - e) > 6)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// The same byte in all three channels; Grey(76) is 0x4C4C4C.
uint32_t Grey(uint8_t v) { return uint32_t(v) << 16 | uint32_t(v) << 8 | v; }

// Each test gets its own print folder, log capture and manager. Draft quality is set before any
// print, so pages rasterised at kDpi line up with the pixel arithmetic below.
class PrintManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { manager_.SetQuality(CPrintManager::kQualityDraft); }

  // Expects exactly one PDF in the folder and gives an empty path when there is none, so later
  // reads fail rather than index past the end. Loops remove each PDF so the next call sees only
  // the newest.
  std::string OnlyPdf() {
    std::vector<std::string> pdfs = folder_.Pdfs();
    EXPECT_EQ(pdfs.size(), 1u);
    return pdfs.empty() ? std::string() : pdfs[0];
  }
  std::string Picture(const char* name, int width, int height, Painter paint) {
    return WriteJpeg(folder_.Path() + "/" + name, width, height, paint);
  }

  pdf_tools::PrintFolder folder_;
  LogCapture log_;
  CPrintManager manager_;
};

// Per these cases, an @ with up to 15 digits before its bracket is removed with all brackets.
// Letters after the digits stay ("x"), and a stray @ inside goes. With 16 digits the text comes
// back unchanged, brackets included.
TEST(PrintManagerRules, LinkMarkupIsRemovedFromCardTexts) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"See @12[the river] now", "See the river now"},
      {"@7x[a[b]c] and [loose] brackets]", "xabc and loose brackets"},
      {"@3[name@ here]", "name here"},
      {"snake_case stays", "snake_case stays"},
      {"@1234567890123456[too many digits]", "@1234567890123456[too many digits]"},
      {"@123456789012345[fifteen]", "fifteen"},
  };
  // The input text is streamed with a failure so the failing case can be told apart.
  for (const Case& c : cases) EXPECT_EQ(CPrintManager::RemoveLinkMarkup(c.text), c.printed) << c.text;
}

// The expected greys match 0.299 R + 0.587 G + 0.114 B with the fraction dropped: (b 10, g 20, r
// 30) gives 21.85, so 21.
TEST(PrintManagerRules, GreyscaleWeighsRedGreenAndBlue) {
  struct Case {
    uint8_t b, g, r, grey;
  } cases[] = {{0, 0, 255, 76}, {255, 0, 0, 29}, {0, 255, 0, 149}, {255, 255, 255, 255}, {10, 20, 30, 21}};
  for (const Case& c : cases) {
    // Blue, green, red order as in WriteJpeg; all three bytes must end up holding the grey.
    uint8_t px[3] = {c.b, c.g, c.r};
    CPrintManager::ConvertToGrey(px, 1);
    EXPECT_EQ(px[0], c.grey);
    EXPECT_EQ(px[1], c.grey);
    EXPECT_EQ(px[2], c.grey);
  }
}

// The same picture is printed in colour and then in grey. The grey expectations reuse the red,
// green and blue weights checked above (76, 149, 29).
TEST_F(PrintManagerTest, ACardPageHoldsItsTitlesTextAndAWidthLimitedPicture) {
  std::string pic = Picture("wide.jpg", 300, 100, Thirds);
  for (bool grey : {false, true}) {
    manager_.SetGreyscale(grey);
    // The card text carries link markup, and the extracted text is expected without it.
    ASSERT_TRUE(manager_.PrintCard("Chapter One", "Section A", "The Mill", "Go to @42[the mill] at dawn.",
                                   "Caption first", "Caption second", pic.c_str()));
    std::string pdf = OnlyPdf();
    ASSERT_EQ(pdf_tools::Pages(pdf), 1);
    // The 19 characters keep the size and unit and drop whatever paper name follows.
    EXPECT_EQ(pdf_tools::Info(pdf, "Page size").substr(0, 19), "595.2 x 841.92 pts ");
    std::string text = pdf_tools::Text(pdf);
    for (const char* words : {"Chapter One", "Section A", "The Mill", "Go to the mill at dawn.", "Caption first",
                              "Caption second"})
      EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
    // Titles 31 + 26 high from 17, the card title 34 below and 22 high, the
    // picture 17 below it: 596 wide (the page less its margins, not
    // 316 / 1000 of the height) and 198 high, at (12, 147).
    pdf_tools::Raster r = pdf_tools::Rasterise(pdf, 1, kDpi);
    ASSERT_EQ(r.width, kWp);
    // The picture starts at row 147 and is 198 high, so row 246 is its middle. The columns 12 +
    // 99, 12 + 298 and 12 + 497 fall inside each third of its 596 pixel width.
    const int middle = 147 + 99;
    EXPECT_TRUE(Near(r.At(12 + 99, middle), grey ? Grey(76) : 0xFF0000));
    EXPECT_TRUE(Near(r.At(12 + 298, middle), grey ? Grey(149) : 0x00FF00));
    EXPECT_TRUE(Near(r.At(12 + 497, middle), grey ? Grey(29) : 0x0000FF));
    EXPECT_EQ(r.At(300, 147 + 198 + 2), 0xFFFFFFu);  // below the picture: the first caption's line, blank there
    // Removed so that the next pass's OnlyPdf finds only its own file.
    std::filesystem::remove(pdf);
  }
  // The picture part alone is centred down the page with its captions: the
  // picture (198 high) and two caption lines of 14 move 308 down from 17.
  manager_.SetGreyscale(false);
  // Null titles and text leave only the picture and its two captions, which are centred vertically
  // instead of starting at the top margin.
  ASSERT_TRUE(manager_.PrintCard(nullptr, nullptr, nullptr, nullptr, "Alone", "Below", pic.c_str()));
  std::string pdf = OnlyPdf();
  EXPECT_NE(pdf_tools::Text(pdf).find("Alone"), std::string::npos);
  pdf_tools::Raster r = pdf_tools::Rasterise(pdf, 1, kDpi);
  ASSERT_EQ(r.width, kWp);
  // Rows 325 to 522 hold the picture. Row 324 is still white, row 325 is the black frame, and the
  // old position at 17 + 99 is blank.
  EXPECT_TRUE(Near(r.At(12 + 99, 325 + 99), 0xFF0000));
  EXPECT_EQ(r.At(12 + 99, 17 + 99), 0xFFFFFFu);
  EXPECT_EQ(r.At(12 + 99, 324), 0xFFFFFFu);
  EXPECT_EQ(r.At(12 + 99, 325), 0x000000u);  // the picture's frame
}

// Numbered words let the test see any word skipped or printed twice where one page ends and the
// next begins.
TEST_F(PrintManagerTest, ALongCardTextStopsAfterTenPagesWithoutLosingWords) {
  // Enough numbered words for well over ten pages.
  std::ostringstream text;
  const int kWords = 9000;
  // Every 17th word is followed by two spaces, so runs of blanks must not shift or lose words.
  for (int i = 1; i <= kWords; ++i) text << 'w' << i << (i % 17 ? " " : "  ");
  ASSERT_TRUE(manager_.PrintCard(nullptr, nullptr, "Long", text.str().c_str(), nullptr, nullptr, nullptr));
  std::string pdf = OnlyPdf();
  // 9000 words run well past ten pages, so this checks the page cap.
  ASSERT_EQ(pdf_tools::Pages(pdf), 10);
  // Every page goes on from the word the previous page stopped before.
  std::istringstream printed(pdf_tools::Text(pdf));
  std::string token;
  int expected = 1;
  while (printed >> token) {
    // The card title is skipped wherever it appears in the extracted text.
    if (token == "Long") continue;
    ASSERT_EQ(token, "w" + std::to_string(expected)) << "a word was lost or repeated";
    ++expected;
  }
  // At least a thousand words were printed in order, and the ones after the cap were dropped.
  EXPECT_GT(expected, 1000);
  EXPECT_LT(expected, kWords);  // the rest is not printed
  // The last page is full: the text ran on past it.
  EXPECT_NE(pdf_tools::Text(pdf, 10).find("w" + std::to_string(expected - 1)), std::string::npos);
}

// A 200 x 100 picture is twice as wide as high. Fitted to the 620 pixel width it is 310 high, and
// centred on 877 rows it starts at row 283, so row 438 is its middle.
TEST_F(PrintManagerTest, ABitmapIsPrintedMirroredAndFittedToThePage) {
  std::string pic = Picture("halves.jpg", 200, 100, Halves);
  for (bool grey : {false, true}) {
    manager_.SetGreyscale(grey);
    ASSERT_TRUE(manager_.PrintBitmap(pic.c_str()));
    std::string pdf = OnlyPdf();
    // The PDF's file name carries the job name, here Jpeg.
    EXPECT_NE(pdf.find("/Jpeg "), std::string::npos);
    ASSERT_EQ(pdf_tools::Pages(pdf), 1);
    // Twice as wide as high: the page's width, 310 high, from row 283.
    pdf_tools::Raster r = pdf_tools::Rasterise(pdf, 1, kDpi);
    ASSERT_EQ(r.width, kWp);
    EXPECT_TRUE(Near(r.At(155, 438), grey ? Grey(29) : 0x0000FF));  // mirrored: blue on the left
    EXPECT_TRUE(Near(r.At(465, 438), grey ? Grey(76) : 0xFF0000));
    // Rows 270 and 600 lie outside rows 283 to 592, which the picture covers.
    EXPECT_EQ(r.At(310, 270), 0xFFFFFFu);  // above the picture
    EXPECT_EQ(r.At(310, 600), 0xFFFFFFu);  // below it
    std::filesystem::remove(pdf);
  }
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// A 64 x 32 window, green on the left and red on the right, that the world
// host names while it lives.
class ShownWindow : public CWorldHost {
 public:
  // The window class is registered only if it is not there yet, so a second ShownWindow in the
  // same process reuses it. The window is painted through GDI before SetWorldHost makes it the
  // host's main window.
  ShownWindow() {
    win32::SetWindowsUseOpenGL(false);
    if (!GetClassInfoA(nullptr, "PrintTest", nullptr)) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "PrintTest";
      RegisterClassA(&wc);
    }
    window_ = CreateWindowExA(0, "PrintTest", "t", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    // Left half pure green, right half pure red, so a mirrored copy is easy to spot.
    HDC dc = GetDC(window_);
    RECT left{0, 0, 32, 32}, right{32, 0, 64, 32};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0)), red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &left, green);
    FillRect(dc, &right, red);
    ReleaseDC(window_, dc);
    DeleteObject(green);
    DeleteObject(red);
    SetWorldHost(this);
  }
  ~ShownWindow() override {
    // The host is cleared before the window it names is destroyed.
    SetWorldHost(nullptr);
    DestroyWindow(window_);
    win32::SetWindowsUseOpenGL(true);  // the process's setting, back to its default
  }
  HWND GetMainWindow() override { return window_; }

 private:
  HWND window_ = nullptr;
};

// The 64 x 32 window has the same 2:1 shape as the bitmap above, so it lands on the same rows and
// columns. Exact colours are expected because no JPEG step is involved.
TEST_F(PrintManagerTest, AScreenshotIsTheWindowFittedAndFramed) {
  {
    ShownWindow shown;
    for (bool grey : {false, true}) {
      manager_.SetGreyscale(grey);
      ASSERT_TRUE(manager_.PrintScreenshot());
      std::string pdf = OnlyPdf();
      EXPECT_NE(pdf.find("/Screenshot "), std::string::npos);
      pdf_tools::Raster r = pdf_tools::Rasterise(pdf, 1, kDpi);
      ASSERT_EQ(r.width, kWp);
      EXPECT_EQ(r.At(155, 438), grey ? Grey(149) : 0x00FF00u);  // not mirrored
      EXPECT_EQ(r.At(465, 438), grey ? Grey(76) : 0xFF0000u);
      // The frame is drawn on the picture's first row, 283, with a white row 281 above it.
      EXPECT_EQ(r.At(310, 283), 0x000000u);  // the frame's top edge
      EXPECT_EQ(r.At(310, 281), 0xFFFFFFu);
      std::filesystem::remove(pdf);
    }
  }
  // The ShownWindow has gone out of scope, so no main window is left to capture and no file may be
  // made.
  EXPECT_FALSE(manager_.PrintScreenshot());  // no window
  EXPECT_TRUE(folder_.Pdfs().empty());
}

// ORVEX_PRINT_DEVICE picks the device each case tries. Each failure must fail the print, leave no
// printer and log exactly one line.
TEST_F(PrintManagerTest, PrinterFailuresAreLoggedOnceAndLeaveNothing) {
  struct Case {
    const char* device;
    const char* line;
  } cases[] = {
      {"PDF,pdf", "CPrintManager \\ CreatePrinter : Aucune imprimante par défaut !"},
      {"Nobody,pdf,FILE:", "CPrintManager \\ CreatePrinter : Impossible d'ouvrir l'imprimante par défaut !"},
      {"PDF,pdf-textonly,FILE:",
       "CPrintManager \\ CreatePrinter : L'imprimante par défaut n'est pas capable d'imprimer une image !"},
  };
  std::string pic = Picture("p.jpg", 20, 10, Halves);
  for (const Case& c : cases) {
    setenv("ORVEX_PRINT_DEVICE", c.device, 1);
    // Cleared before each case so the count holds only that case's lines.
    LogCapture::Lines().clear();
    EXPECT_FALSE(manager_.PrintBitmap(pic.c_str())) << c.device;
    EXPECT_FALSE(manager_.HasPrinter()) << c.device;
    ASSERT_EQ(LogCapture::Lines().size(), 1u) << c.device;
    EXPECT_EQ(LogCapture::Lines()[0], c.line);
  }
  // Unset so the rest of the test prints to the default device again.
  unsetenv("ORVEX_PRINT_DEVICE");

  // A folder that cannot be made: the printing layer's one line.
  std::ofstream(folder_.Path() + "/file") << "x";
  std::string saved = folder_.Path();
  setenv("ORVEX_PRINT_DIR", (saved + "/file/Prints").c_str(), 1);
  LogCapture::Lines().clear();
  EXPECT_FALSE(manager_.PrintBitmap(pic.c_str()));
  ASSERT_EQ(LogCapture::Lines().size(), 1u);
  // rfind from position 0 tests only whether the line starts with this text.
  EXPECT_EQ(LogCapture::Lines()[0].rfind("Printing \"Jpeg\": cannot make the folder", 0), 0u);
  // Points printing back at the fixture's own folder for the remaining checks.
  setenv("ORVEX_PRINT_DIR", saved.c_str(), 1);

  // Nothing to print, or a picture that is not there: no document kept.
  EXPECT_FALSE(manager_.PrintCard("T", "S", "Title only", nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(manager_.PrintBitmap((saved + "/missing.jpg").c_str()));
  EXPECT_TRUE(folder_.Pdfs().empty());
  // DestroyPrinter reports success here and afterwards no printer is held.
  EXPECT_TRUE(manager_.DestroyPrinter());
  EXPECT_FALSE(manager_.HasPrinter());
}

// Chapters and the whole database: titles and texts from real string tables.
class PrintDataBaseTest : public PrintManagerTest {
 protected:
  // A DEVMODE config is written and loaded, and a file root is set. The string table file is put
  // in place before its name is handed to AddTable. Chapter 1 then gets two subchapters with three
  // cards, and chapter 2 gets one subchapter with one card.
  void SetUp() override {
    PrintManagerTest::SetUp();
    dir_.Put("home/config.ini", std::string("[OPTION]\r\nDEVMODE=1\r\n"));
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    files_.SetRootFolder((dir_.path() / "root").c_str());
    ASSERT_TRUE(files_.LoadFileTable(nullptr));
    dir_.Put("root/CMN/CMN/Txt/Cards.bin",
             tools::BuildStringTable({{1, "Rivers", ""}, {2, "Upstream", ""}, {3, "Downstream", ""}, {10, "Spring", ""},
                                      {11, "Where the water starts.", ""}, {12, "Ford", ""}, {13, "A shallow crossing.", ""},
                                      {14, "Delta", ""}, {15, "Where the water ends.", ""}, {20, "Mountains", ""},
                                      {21, "Peaks", ""}, {22, "Summit", ""}, {23, "The top of it all.", ""}}));
    ASSERT_TRUE(strings_.AddTable({"Txt\\Cards.bin", 0, 99}));
    db_.SetStringManager(&strings_);
    SetDataBase(&db_);
    db_.AddChapter(1, 1);
    db_.AddSubChapter(1, 1, 2);
    db_.AddSubChapter(1, 2, 3);
    AddCard(100, 1, 1, 10, 11);
    AddCard(101, 1, 1, 12, 13);
    AddCard(102, 1, 2, 14, 15);
    db_.AddChapter(2, 20);
    db_.AddSubChapter(2, 1, 21);
    AddCard(200, 2, 1, 22, 23);
  }
  // Undone in reverse: the database is detached first, then files and config are released and the
  // environment variable removed.
  void TearDown() override {
    SetDataBase(nullptr);
    files_.Reset();
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
  }
  // Title and text are string ids from the table above, such as 10 and 11, giving "Spring" with
  // "Where the water starts.".
  void AddCard(uint32_t handle, uint32_t chapter, uint32_t sub, int32_t title, int32_t text) {
    CCard card;
    card.chapter = chapter;
    card.subChapter = sub;
    card.title = title;
    card.text = text;
    db_.AddCard(handle, &card);
  }

  files_test::ScratchDir dir_{"printdb"};
  CFileManager files_;
  // strings_ is given files_, which is declared above it and so is built before it and destroyed
  // after it.
  CStringManager strings_{&files_};
  CDataBase db_;
};

// Chapter 1's three cards give three pages. The chapter and subchapter titles appear only on a
// subchapter's first card, so page 2 (card 101, same subchapter) lacks "Rivers".
TEST_F(PrintDataBaseTest, ChaptersPrintACardAPageWithTitlesOnEachSubChaptersFirst) {
  ASSERT_TRUE(manager_.PrintChapter(1, false));
  std::string pdf = OnlyPdf();
  EXPECT_NE(pdf.find("/PrintChapter "), std::string::npos);
  ASSERT_EQ(pdf_tools::Pages(pdf), 3);
  struct Page {
    const char* has[3];
    const char* lacks;
  } pages[] = {{{"Rivers", "Upstream", "Where the water starts."}, nullptr},
               {{"Ford", "A shallow crossing.", "Ford"}, "Rivers"},
               {{"Rivers", "Downstream", "Where the water ends."}, nullptr}};
  for (int i = 0; i < 3; ++i) {
    std::string text = pdf_tools::Text(pdf, i + 1);
    for (const char* words : pages[i].has) EXPECT_NE(text.find(words), std::string::npos) << i << ": " << words;
    if (pages[i].lacks) {
      EXPECT_EQ(text.find(pages[i].lacks), std::string::npos) << i;
    }
  }
  std::filesystem::remove(pdf);

  // An unknown chapter fails without leaving a file.
  EXPECT_FALSE(manager_.PrintChapter(7, false));  // not in the database
  EXPECT_TRUE(folder_.Pdfs().empty());

  ASSERT_TRUE(manager_.PrintDatabase(false));
  pdf = OnlyPdf();
  EXPECT_NE(pdf.find("/PrintDatabase "), std::string::npos);
  // The whole database is four cards, one per page; the last page is chapter 2's only card.
  ASSERT_EQ(pdf_tools::Pages(pdf), 4);
  EXPECT_NE(pdf_tools::Text(pdf, 4).find("The top of it all."), std::string::npos);
}

}  // namespace
