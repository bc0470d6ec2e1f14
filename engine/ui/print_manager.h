// CPrintManager: prints on the default printer through GDI — the cards of
// the card database (one card, a chapter or the whole database), the main
// window as a screenshot, and JPEG picture files.
//
// Page metrics are in the printer's device pixels, in thousandths of the
// page's width (Wp) and height (Hp): margins 20 of each, title bands 36, 30
// and 26 of Hp, caption lines 16 and a card picture 316. A card page holds
// the chapter and sub-chapter titles, the card's title and its text (link
// markup removed), and optionally the card's picture with two captions;
// long texts continue on up to nine more pages.
//
// The printer and its DC are made by each print operation and stay open
// until the next one, DestroyPrinter or the destructor. Failures are logged
// by CreatePrinter and by the printing layer (one line each) and answered
// false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/win32.h"

class CPrintManager {
 public:
  // Print-quality driver values.
  static constexpr int32_t kQualityHigh = -4;
  static constexpr int32_t kQualityMedium = -3;
  static constexpr int32_t kQualityLow = -2;
  static constexpr int32_t kQualityDraft = -1;

  CPrintManager();
  virtual ~CPrintManager();
  CPrintManager(const CPrintManager&) = delete;
  CPrintManager& operator=(const CPrintManager&) = delete;

  // DestroyPrinter; true.
  bool Create();
  // Opens the default printer with the current settings and makes its DC.
  bool CreatePrinter();
  // Deletes the DC and closes the printer when present; true.
  bool DestroyPrinter();

  // Any text may be null. The text part needs the title and the text, the
  // picture part the picture file and the second caption.
  bool PrintCard(const char* chapterTitle, const char* subChapterTitle, const char* title, const char* text,
                 const char* caption1, const char* caption2, const char* picture);
  // False for a chapter the database does not give.
  bool PrintChapter(uint32_t chapter, bool withPictures);
  bool PrintDatabase(bool withPictures);
  bool PrintScreenshot();
  bool PrintBitmap(const char* picture);

  void SetGreyscale(bool greyscale) { m_greyscale = greyscale ? 1 : 0; }
  bool GetGreyscale() const { return m_greyscale != 0; }
  void SetQuality(int32_t quality) { m_quality = quality; }
  int32_t GetQuality() const { return m_quality; }
  bool HasPrinter() const { return m_printer != nullptr || m_dc != nullptr; }

  // The card text as printed: "@<digits>...[words]" links keep their words.
  static std::string RemoveLinkMarkup(const char* text);
  // 24-bit pixels (blue, green, red) turned to grey in place.
  static void ConvertToGrey(uint8_t* pixels, size_t count);

 private:
  struct Picture;
  struct Fonts;

  // Starts the document, runs `pages`, ends it: false when the document
  // could not be started or written.
  template <typename Pages>
  bool Document(const char* name, Pages&& pages);
  bool LoadPicture(const char* file, Picture& picture);
  bool ComposeCard(const char* chapterTitle, const char* subChapterTitle, const char* title, const char* text,
                   const char* caption1, const char* caption2, const char* picture);
  bool ComposeChapter(uint32_t chapter, bool withPictures);
  // Cuts the text into the chunks that fill the first box and then the body
  // box, at most ten.
  std::vector<std::string> FitText(const std::string& text, HFONT font, const RECT& first, const RECT& body);
  // Draws a picture fitted and centred on a page of its own.
  bool PrintFitted(const char* document, int32_t width, int32_t height, const void* bits, const BITMAPINFO& info,
                   bool mirrored, bool framed);

  HANDLE m_printer = nullptr;
  HDC m_dc = nullptr;
  int32_t m_quality = kQualityMedium;
  uint8_t m_landscape = 0;
  uint8_t m_monochrome = 0;
  uint8_t m_greyscale = 0;
};
