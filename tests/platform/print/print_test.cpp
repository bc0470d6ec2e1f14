// Printer DCs end as PDF files: read back with the poppler tools.
#include "platform/print/print.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/support/pdf_tools.h"

namespace {

std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages().clear();
    print::SetMessageSink([](const char* line) { Messages().push_back(line); });
  }
  void TearDown() override { print::SetMessageSink(nullptr); }

  // A DC on the default printer with the given quality.
  HDC OpenDc(short quality = DMRES_MEDIUM) {
    char entry[120];
    GetProfileStringA("windows", "device", ",,,", entry, sizeof entry);
    EXPECT_STREQ(entry, "PDF,pdf,FILE:");
    HANDLE printer = nullptr;
    char name[] = "PDF";
    EXPECT_TRUE(OpenPrinterA(name, &printer, nullptr));
    DEVMODEA in{}, out{};
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, nullptr, nullptr, 0), LONG(sizeof(DEVMODEA)));
    in.dmFields = DM_PRINTQUALITY;
    in.dmPrintQuality = quality;
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, name, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(out.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(out.dmColor, DMCOLOR_COLOR);
    HDC dc = CreateDCA("pdf", "PDF", "FILE:", &out);
    EXPECT_TRUE(ClosePrinter(printer));
    return dc;
  }

  pdf_tools::PrintFolder folder_;
};

TEST_F(PrintTest, QualitySetsTheResolutionOfAnA4Page) {
  struct Case {
    short quality;
    int dpi, width, height;
  } cases[] = {{DMRES_HIGH, 600, 4961, 7016},
               {DMRES_MEDIUM, 300, 2480, 3508},
               {DMRES_LOW, 150, 1240, 1754},
               {DMRES_DRAFT, 75, 620, 877}};
  for (const Case& c : cases) {
    HDC dc = OpenDc(c.quality);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    EXPECT_TRUE(DeleteDC(dc));
  }
  HDC text = CreateDCA("pdf-textonly", "PDF", "FILE:", nullptr);
  EXPECT_EQ(GetDeviceCaps(text, RASTERCAPS) & RC_BITBLT, 0);
  EXPECT_TRUE(DeleteDC(text));
  EXPECT_EQ(CreateDCA("unknown", "PDF", "FILE:", nullptr), nullptr);
  HANDLE printer = nullptr;
  char missing[] = "NoSuchPrinter";
  EXPECT_FALSE(OpenPrinterA(missing, &printer, nullptr));  // CUPS is never asked while a folder is set
  setenv("ORVEX_PRINT_DEVICE", "PDF,pdf", 1);
  char entry[120];
  GetProfileStringA("windows", "device", ",,,", entry, sizeof entry);
  EXPECT_STREQ(entry, "PDF,pdf");
  GetProfileStringA("windows", "other", "fallback", entry, sizeof entry);
  EXPECT_STREQ(entry, "fallback");
}

TEST_F(PrintTest, PagesHoldTextFillsAndMirroredPictures) {
  HDC dc = OpenDc();
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "Sample", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  RECT page{0, 0, 2480, 3508};
  FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT box{100, 100, 400, 300};
  FillRect(dc, &box, red);
  // A 2 x 1 picture, blue on the left and green on the right, bottom-up
  // rows, drawn mirrored into 600 x 300 pixels at (1000, 100).
  BITMAPINFO bmi{};
  bmi.bmiHeader = {40, 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const uint8_t bits[8] = {255, 0, 0, 0, 255, 0, 0, 0};
  EXPECT_EQ(StretchDIBits(dc, 1600, 100, -600, 300, 0, 0, 2, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
  // The same picture from a memory DC, not mirrored, at (1000, 500).
  void* dibBits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &dibBits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(SetDIBits(dc, bitmap, 0, 1, bits, &bmi, DIB_RGB_COLORS), 1);
  HDC memory = CreateCompatibleDC(dc);
  SelectObject(memory, bitmap);
  EXPECT_TRUE(StretchBlt(dc, 1000, 500, 600, 300, memory, 0, 0, 2, 1, SRCCOPY));
  HFONT font = CreateFontA(60, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY,
                           VARIABLE_PITCH, "Arial");
  ASSERT_NE(font, nullptr);
  SelectObject(dc, font);
  RECT textBox{100, 1000, 2380, 1200};
  EXPECT_GT(DrawTextA(dc, "Printed words d\xE9j\xE0 here", -1, &textBox, DT_WORDBREAK | DT_NOCLIP), 0);
  EXPECT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  RECT second{100, 100, 2380, 400};
  DrawTextA(dc, "Second page", -1, &second, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(memory);
  DeleteObject(bitmap);
  DeleteObject(font);
  DeleteObject(red);
  EXPECT_TRUE(DeleteDC(dc));

  std::vector<std::string> pdfs = folder_.Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdf_tools::Files(folder_.Path()).size(), 1u);  // no temporary left
  EXPECT_NE(pdfs[0].find("/Sample "), std::string::npos);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Printing \"Sample\": kept in " + pdfs[0]);
  EXPECT_EQ(pdf_tools::Pages(pdfs[0]), 2);
  // A4 to the nearest device pixel at 300 dpi.
  EXPECT_EQ(pdf_tools::Info(pdfs[0], "Page size").substr(0, 19), "595.2 x 841.92 pts ");
  EXPECT_NE(pdf_tools::Text(pdfs[0], 1).find("Printed words d\xC3\xA9j\xC3\xA0 here"), std::string::npos);
  EXPECT_NE(pdf_tools::Text(pdfs[0], 2).find("Second page"), std::string::npos);

  // At 75 dpi a device pixel is a quarter of a raster pixel.
  pdf_tools::Raster r = pdf_tools::Rasterise(pdfs[0], 1, 75);
  ASSERT_EQ(r.width, 620);
  EXPECT_EQ(r.At(60, 50), 0xFF0000u);    // the red box
  EXPECT_EQ(r.At(10, 10), 0xFFFFFFu);    // paper
  EXPECT_EQ(r.At(290, 50), 0x00FF00u);   // mirrored: green on the left
  EXPECT_EQ(r.At(370, 50), 0x0000FFu);   //           blue on the right
  EXPECT_EQ(r.At(290, 150), 0x0000FFu);  // straight: blue on the left
  EXPECT_EQ(r.At(370, 150), 0x00FF00u);
}

TEST_F(PrintTest, DocumentsOfOneNameNeverReplaceEachOther) {
  for (int i = 0; i < 3; ++i) {
    HDC dc = OpenDc(DMRES_DRAFT);
    DOCINFOA info{sizeof(DOCINFOA), "Twice", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    StartPage(dc);
    EndPage(dc);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  EXPECT_EQ(folder_.Pdfs().size(), 3u);
  EXPECT_EQ(pdf_tools::Files(folder_.Path()).size(), 3u);
  // A document abandoned half-way leaves nothing.
  HDC dc = OpenDc(DMRES_DRAFT);
  DOCINFOA info{sizeof(DOCINFOA), "Dropped", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(pdf_tools::Files(folder_.Path()).size(), 3u);
}

TEST_F(PrintTest, AFolderThatCannotBeWrittenFailsTheDocument) {
  std::string blocker = folder_.Path() + "/file";
  std::ofstream(blocker) << "x";
  setenv("ORVEX_PRINT_DIR", (blocker + "/Prints").c_str(), 1);
  HDC dc = CreateDCA("pdf", "PDF", "FILE:", nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "Blocked", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);
  EXPECT_EQ(StartPage(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Printing \"Blocked\": cannot make the folder", 0), 0u) << Messages()[0];
}

TEST_F(PrintTest, ADiskThatFillsUpLeavesNothingBehind) {
  HDC dc = OpenDc();
  DOCINFOA info{sizeof(DOCINFOA), "Full", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  // Noise does not compress: the page's picture outgrows the file limit.
  BITMAPINFO bmi{};
  bmi.bmiHeader = {40, 256, 256, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bits(256 * 256 * 3);
  uint32_t seed = 1;
  for (uint8_t& b : bits) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  StretchDIBits(dc, 0, 0, 1000, 1000, 0, 0, 256, 256, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
  EndPage(dc);
  // A file size limit stands for the full disk (and works for root too).
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small{4096, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  int result = EndDoc(dc);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, SP_ERROR);
  DeleteDC(dc);
  EXPECT_TRUE(pdf_tools::Files(folder_.Path()).empty());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind("Printing \"Full\": cannot write the PDF", 0), 0u) << Messages()[0];
}

}  // namespace
