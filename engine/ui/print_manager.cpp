/*
 * Prints on the default printer through GDI. Each Print method first opens the printer and its DC
 * with CreatePrinter, then draws its pages inside Document, which starts the print job and aborts
 * it when the drawing reports failure. ComposeCard lays out card pages in thousandths of the page
 * width and height, keeping its fonts and its decoded JPEG picture in scoped Fonts and Picture
 * objects that free their GDI handles. ComposeChapter repeats ComposeCard over a chapter's
 * sub-chapters and cards. PrintFitted centres one picture, from a JPEG file or a copy of the main
 * window, on a page of its own, and the greyscale flag turns those pixels grey first.
 */
#include "engine/ui/print_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/base/log.h"
#include "engine/files/database.h"
#include "engine/render/surface.h"
#include "engine/video/jpeg_reader.h"
#include "engine/video/video_files.h"
#include "engine/world/world_host.h"
#include "platform/print/print.h"
#include "platform/win32/window.h"

namespace {

// Characters read from the profile's default-device entry; the buffer has one more zeroed byte, so
// the text always ends.
constexpr size_t kDeviceEntrySize = 120;
// Most chunks FitText cuts a card text into, so a card takes at most ten pages and any text beyond
// them is not printed.
constexpr int kMaxChunks = 10;
// Most lines the first caption under a card picture can take.
constexpr int kMaxCaptionLines = 4;
// A link prefix with more digits than this makes RemoveLinkMarkup give back the text unchanged.
constexpr int kMaxLinkDigits = 15;

// The printing layer's reports become lines of the engine log.
void LogPrintMessage(const char* line) { LogMessage("%s\n", line); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The row length is rounded up to a multiple of four bytes: a width of 5 gives 15 bytes, padded to
// 16.
int Rows(int32_t width) { return (width * 3 + 3) & ~3; }  // bytes of a 24-bit DIB row

// Header for an uncompressed 24-bit DIB of the given size; the positive height makes its rows run
// bottom-up.
BITMAPINFO Dib24(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader = {40, width, height, 1, 24, BI_RGB, DWORD(width) * DWORD(height) * 3, 3936, 3936, 0, 0};
  return info;
}

// A picture fitted to a width and height keeping its ratio: as high as
// allowed, narrowed to the width limit when wider.
struct Fit {
  int32_t width, height;
};

// Example: ratio 1.5, height 2000 and limit 2400 give width 3000, which is too wide, so the result
// is 2400 x 1600.
Fit FitPicture(double ratio, int32_t height, int32_t widthLimit) {
  Fit fit{static_cast<int32_t>(height * ratio), height};
  if (fit.width > widthLimit) fit = {widthLimit, static_cast<int32_t>(widthLimit / ratio)};
  return fit;
}

HGDIOBJ Stock(int which) { return GetStockObject(which); }

}  // namespace

// A loaded picture: a 24-bit DIB section of the picture's size.
struct CPrintManager::Picture {
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  int32_t width = 0, height = 0;
  BITMAPINFO info{};
  // The destructor deletes the DIB section, so the bitmap is freed on every return path of the
  // callers that own a Picture.
  ~Picture() {
    if (bitmap) DeleteObject(bitmap);
  }
};

// The six fonts of a card page.
struct CPrintManager::Fonts {
  HFONT title = nullptr, subTitle = nullptr, cardTitle = nullptr, text = nullptr, caption1 = nullptr,
        caption2 = nullptr;
  ~Fonts() {
    for (HFONT f : {title, subTitle, cardTitle, text, caption1, caption2})
      if (f) DeleteObject(f);
  }
  // Each size is thousandths of the page height: on a 6600-pixel page the title is 237 pixels high
  // and the captions 92. The call fails if any font is missing, and fonts already made are deleted
  // by the destructor.
  bool Create(int32_t pageHeight, int32_t charSet) {
    auto make = [&](int32_t perMille) {
      return CreateFontA(perMille * pageHeight / 1000, 0, 0, 0, FW_NORMAL, 0, 0, 0, DWORD(charSet), 0, 0,
                         NONANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
    };
    title = make(36);
    subTitle = make(28);
    cardTitle = make(26);
    text = make(20);
    caption1 = make(14);
    caption2 = make(14);
    return title && subTitle && cardTitle && text && caption1 && caption2;
  }
};

// Routes printing-layer reports into the log for the manager's lifetime; the destructor detaches
// the sink again.
CPrintManager::CPrintManager() { print::SetMessageSink(LogPrintMessage); }

CPrintManager::~CPrintManager() {
  DestroyPrinter();
  print::SetMessageSink(nullptr);
}

// Only closes any printer left open; each print operation opens the printer itself.
bool CPrintManager::Create() { return DestroyPrinter(); }

// The DC is deleted before the printer handle is closed, and both are reset, so a second call does
// nothing.
bool CPrintManager::DestroyPrinter() {
  if (m_dc) DeleteDC(m_dc);
  m_dc = nullptr;
  if (m_printer) ClosePrinter(m_printer);
  m_printer = nullptr;
  return true;
}

bool CPrintManager::CreatePrinter() {
  // Any printer left from an earlier operation is closed first, so each call opens it afresh with
  // the current quality, colour and orientation.
  DestroyPrinter();
  char entry[kDeviceEntrySize + 1] = {};
  GetProfileStringA("windows", "device", ",,,", entry, kDeviceEntrySize);
  char* save = nullptr;
  // The device name is cut at commas only, so it keeps its blanks; the driver and port are also
  // cut at blanks. A missing part is treated as having no default printer.
  char* device = strtok_r(entry, ",", &save);
  char* driver = device ? strtok_r(nullptr, ", ", &save) : nullptr;
  char* port = driver ? strtok_r(nullptr, ", ", &save) : nullptr;
  if (!device || !driver || !port) {
    LogMessage("CPrintManager \\ CreatePrinter : Aucune imprimante par défaut !\n");
    return false;
  }
  if (!OpenPrinterA(device, &m_printer, nullptr)) {
    m_printer = nullptr;
    LogMessage("CPrintManager \\ CreatePrinter : Impossible d'ouvrir l'imprimante par défaut !\n");
    return false;
  }
  // With no buffers the call returns the size of the driver's whole settings block, which can be
  // larger than DEVMODEA; a size below that struct, an error result included, allocates nothing.
  LONG size = DocumentPropertiesA(nullptr, m_printer, device, nullptr, nullptr, 0);
  std::unique_ptr<uint8_t[]> block(size >= LONG(sizeof(DEVMODEA)) ? new (std::nothrow) uint8_t[size]() : nullptr);
  if (!block) {
    DestroyPrinter();
    LogMessage("CPrintManager \\ CreatePrinter : Erreur d'allocation mémoire de la structure DEVMODE !\n");
    return false;
  }
  auto* settings = reinterpret_cast<DEVMODEA*>(block.get());
  if (DocumentPropertiesA(nullptr, m_printer, device, settings, nullptr, DM_OUT_BUFFER) != IDOK) {
    DestroyPrinter();
    LogMessage("CPrintManager \\ CreatePrinter : Impossible de récupérer les propriétés de l'imprimante par défaut !\n");
    return false;
  }
  // Only fields the driver marks as supported are changed; the settings are then written back and
  // read again in one call.
  if (settings->dmFields & DM_COLOR) settings->dmColor = m_monochrome ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  if (settings->dmFields & DM_ORIENTATION)
    settings->dmOrientation = m_landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  if (settings->dmFields & DM_PRINTQUALITY) settings->dmPrintQuality = short(m_quality);
  if (DocumentPropertiesA(nullptr, m_printer, device, settings, settings, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
    DestroyPrinter();
    LogMessage("CPrintManager \\ CreatePrinter : Impossible de modifier les propriétés de l'imprimante par défaut !\n");
    return false;
  }
  m_dc = CreateDCA(driver, device, port, settings);
  block.reset();
  if (!m_dc) {
    DestroyPrinter();
    return false;
  }
  // The printer must support bit-block transfers, because picture pages are drawn with StretchBlt
  // and StretchDIBits.
  if (!(GetDeviceCaps(m_dc, RASTERCAPS) & RC_BITBLT)) {
    DestroyPrinter();
    LogMessage("CPrintManager \\ CreatePrinter : L'imprimante par défaut n'est pas capable d'imprimer une image !\n");
    return false;
  }
  return true;
}

std::string CPrintManager::RemoveLinkMarkup(const char* text) {
  // A null text gives an empty string.
  if (!text) return std::string();
  // Outside a link, '[' and ']' are dropped. '@' starts a prefix whose digits are dropped, '['
  // opens the link's words, which are kept without markup, and ']' ends the link. Example: "see
  // @12[the map] now" gives "see the map now".
  enum class State { kOutside, kPrefix, kWords } state = State::kOutside;
  std::string out;
  int digits = 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    switch (state) {
      case State::kOutside:
        if (c == '@') {
          state = State::kPrefix;
          digits = 0;
        } else if (c != '[' && c != ']') {
          out += c;
        }
        break;
      case State::kPrefix:
        if (c >= '0' && c <= '9') {
          // A sixteenth digit in one prefix returns the whole input unchanged.
          if (++digits > kMaxLinkDigits) return text;
        } else if (c == '[') {
          state = State::kWords;
        } else if (c == ']') {
          state = State::kOutside;
        } else if (c != '@') {
          out += c;
        }
        break;
      case State::kWords:
        if (c == ']') state = State::kOutside;
        else if (c != '[' && c != '@') out += c;
        break;
    }
  }
  return out;
}

void CPrintManager::ConvertToGrey(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i, pixels += 3) {
    // Luma weights, with red at offset 2 and blue at 0: pure red (0, 0, 255) gives 76.245, stored
    // as 76 in all three bytes.
    double grey = 0.299 * pixels[2] + 0.587 * pixels[1] + 0.114 * pixels[0];
    uint8_t v = uint8_t(std::clamp(static_cast<int32_t>(grey), 0, 255));
    pixels[0] = pixels[1] = pixels[2] = v;
  }
}

template <typename Pages>
bool CPrintManager::Document(const char* name, Pages&& pages) {
  DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
  // StartDocA returns a positive job id on success.
  if (StartDocA(m_dc, &info) <= 0) return false;
  if (!pages()) {
    AbortDoc(m_dc);  // nothing printed: no document is kept
    return false;
  }
  return EndDoc(m_dc) > 0;
}

bool CPrintManager::LoadPicture(const char* file, Picture& picture) {
  int32_t handle = 0;
  // A null or empty name, or a file that cannot be opened, gives false; a handle that was set
  // despite the failed open is closed.
  if (!file || !*file || !GetVideoFileAccess()->Open(&handle, file, "rb")) {
    if (handle) GetVideoFileAccess()->Close(handle);
    return false;
  }
  CMemorySurface surface;
  {
    // The reader lives in its own scope, so it is gone before the file handle is closed.
    CJpegReader reader(handle);
    reader.ReadHeader();
    // Pictures with a zero side or a side above 32767 are not decoded, and the surface stays
    // without data.
    if (reader.GetWidth() > 0 && reader.GetHeight() > 0 && reader.GetWidth() <= 32767 && reader.GetHeight() <= 32767) {
      surface.Create(reader.GetWidth(), reader.GetHeight(), CPixelFormat("r8g8b8"));
      Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockWrite);
      if (surface.data) reader.Decode(&surface);
    }
  }
  GetVideoFileAccess()->Close(handle);
  // A surface without data means the file gave no picture.
  if (!surface.data) return false;
  Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockRead);
  picture.width = surface.width;
  picture.height = surface.height;
  picture.info = Dib24(picture.width, picture.height);
  picture.bitmap = CreateDIBSection(m_dc, &picture.info, DIB_RGB_COLORS, &picture.bits, nullptr, 0);
  // On this failure the DIB section still belongs to picture and is freed by its destructor.
  if (!picture.bitmap || !picture.bits) return false;
  // The DIB's rows run bottom-up, each padded to four bytes.
  const int32_t stride = Rows(picture.width);
  std::vector<uint8_t> rows(size_t(stride) * size_t(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) {
    // Picture row y lands at DIB row height-1-y; only width*3 bytes are copied, so the padding
    // stays zero.
    uint8_t* row = rows.data() + size_t(picture.height - 1 - y) * size_t(stride);
    std::memcpy(row, surface.Row(y), size_t(picture.width) * 3);
    if (m_greyscale) ConvertToGrey(row, size_t(picture.width));
  }
  // SetDIBits returns the number of rows it copied; anything short of the full height counts as
  // failure.
  return SetDIBits(m_dc, picture.bitmap, 0, UINT(picture.height), rows.data(), &picture.info, DIB_RGB_COLORS) ==
         picture.height;
}

std::vector<std::string> CPrintManager::FitText(const std::string& text, HFONT font, const RECT& first,
                                                const RECT& body) {
  std::vector<std::string> chunks;
  // The font selected before this call is restored once the chunks are cut.
  HGDIOBJ previous = SelectObject(m_dc, font);
  // Measures how tall a word-wrapped span is at the box's width by letting DrawTextA grow a
  // zero-height rectangle without drawing.
  auto height = [&](size_t begin, size_t end, const RECT& box) {
    RECT r{box.left, box.top, box.right, box.top};
    std::string part = text.substr(begin, end - begin);
    DrawTextA(m_dc, part.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOCLIP);
    return r.bottom - r.top;
  };
  size_t start = 0;
  while (int(chunks.size()) < kMaxChunks) {
    while (start < text.size() && IsBlank(text[start])) ++start;
    if (start >= text.size()) break;
    // The first chunk is measured against the first box and later ones against the body box, each
    // of which is a page of its own.
    const RECT& box = chunks.empty() ? first : body;
    const LONG room = box.bottom - box.top;
    // The places a chunk may end: before each blank, and the text's end.
    std::vector<size_t> ends;
    for (size_t i = start + 1; i < text.size(); ++i)
      if (IsBlank(text[i]) && !IsBlank(text[i - 1])) ends.push_back(i);
    ends.push_back(text.size());
    // Heights only grow with the prefix: bracket the longest prefix that
    // fits by doubling, then halve the bracket.
    size_t low = 0, high = 1;
    while (high <= ends.size() && height(start, ends[high - 1], box) <= room) {
      low = high;
      high *= 2;
    }
    // Capping at the list size keeps every mid tested below inside ends.
    high = std::min(high - 1, ends.size());
    while (low < high) {
      size_t mid = (low + high) / 2;
      if (height(start, ends[mid], box) <= room) low = mid + 1;
      else high = mid;
    }
    // When not even the first word fits its box, the rest of the text is dropped and the chunks so
    // far are returned.
    if (low == 0) break;  // not even the first word fits
    size_t end = ends[low - 1];
    chunks.push_back(text.substr(start, end - start));
    // The next chunk starts at this blank, which the loop above skips.
    start = end;
  }
  if (previous) SelectObject(m_dc, previous);
  return chunks;
}

bool CPrintManager::ComposeCard(const char* t1, const char* t2, const char* h, const char* b, const char* c1,
                                const char* c2, const char* file) {
  // With neither a text part nor a picture part there is nothing to print.
  const bool textPart = h && b;
  const bool picturePart = file && c2;
  if (!textPart && !picturePart) return false;
  // All metrics are in device pixels: on a 4800 x 6600 page the margins are 96 and 132 and a card
  // picture is 2085 high.
  const int32_t wp = GetDeviceCaps(m_dc, HORZRES), hp = GetDeviceCaps(m_dc, VERTRES);
  const int32_t ml = 20 * wp / 1000, mt = 20 * hp / 1000;
  const int32_t titleBand = 36 * hp / 1000, subBand = 30 * hp / 1000, cardTitleBand = 26 * hp / 1000;
  const int32_t captionLine = 16 * hp / 1000, pictureHeight = 316 * hp / 1000;

  Fonts fonts;
  // Every failure from here to the layout comes before the first page, so a rejected card prints
  // nothing.
  if (!fonts.Create(hp, GetWorldHost()->GetCharacterSet())) return false;
  Picture picture;
  HDC memory = nullptr;
  // Deletes the memory DC on every return from here on. It is declared after picture, so it is
  // destroyed first, before the bitmap selected into it is deleted.
  struct MemoryDc {
    HDC& dc;
    ~MemoryDc() {
      if (dc) DeleteDC(dc);
    }
  } memoryGuard{memory};
  if (picturePart) {
    if (!LoadPicture(file, picture)) return false;
    memory = CreateCompatibleDC(m_dc);
    if (!memory || !SelectObject(memory, picture.bitmap)) return false;
  }

  RECT titleBox{ml, mt, wp - ml, mt + titleBand};
  RECT subBox{ml, titleBox.bottom, wp - ml, titleBox.bottom + subBand};
  RECT cardTitleBox{ml, mt, wp - ml, mt + cardTitleBand};
  // Without a chapter title the card title sits at the top margin. Otherwise it goes two margins
  // below the subtitle, or below the title when there is no subtitle.
  if (t1) {
    cardTitleBox.top = (t2 ? subBox.bottom : titleBox.bottom) + 2 * mt;
    cardTitleBox.bottom = cardTitleBox.top + cardTitleBand;
  }

  RECT pictureBox{}, caption1Box{}, caption2Box{};
  if (picturePart) {
    const double ratio = double(float(picture.width) / float(picture.height));
    const int32_t available = hp - 2 * mt;
    // Next to text the picture gets the fixed card-picture height. Alone it gets the page between
    // the margins, less the second caption's line and, with a first caption, room for four caption
    // lines.
    int32_t height = textPart ? pictureHeight : available - captionLine - (c1 ? kMaxCaptionLines * captionLine : 0);
    Fit fit = FitPicture(ratio, height, wp - 2 * ml);
    const int32_t left = (wp - fit.width) / 2;
    const int32_t top = textPart ? cardTitleBox.bottom + mt : mt;
    pictureBox = {left, top, left + fit.width, top + fit.height};
    int32_t lines = 0;
    caption1Box = {pictureBox.left, pictureBox.bottom, pictureBox.right, pictureBox.bottom};
    if (c1) {
      HGDIOBJ previous = SelectObject(m_dc, fonts.caption1);
      // The first caption box grows one line at a time until the wrapped text fits, stopping at
      // four lines even when it still does not fit.
      for (lines = 1; lines <= kMaxCaptionLines; ++lines) {
        caption1Box.bottom = pictureBox.bottom + lines * captionLine;
        RECT measure = caption1Box;
        DrawTextA(m_dc, c1, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOCLIP);
        if (measure.bottom - measure.top <= caption1Box.bottom - caption1Box.top || lines == kMaxCaptionLines) break;
      }
      SelectObject(m_dc, previous);
    }
    caption2Box = {pictureBox.left, caption1Box.bottom, pictureBox.right, caption1Box.bottom + captionLine};
    if (!textPart) {
      // A picture page without text is centred vertically: the leftover height is split evenly
      // above and below, counting only the caption lines actually taken.
      const int32_t shift = (available - fit.height - captionLine - (c1 ? lines * captionLine : 0)) / 2;
      for (RECT* r : {&pictureBox, &caption1Box, &caption2Box}) {
        r->top += shift;
        r->bottom += shift;
      }
    }
  }

  std::vector<std::string> chunks;
  // The text starts a margin below the second caption, or below the card title when there is no
  // picture; continuation pages use the whole area inside the margins.
  RECT textBox{ml, (picturePart ? caption2Box.bottom : cardTitleBox.bottom) + mt, wp - ml, hp - mt};
  const RECT bodyBox{ml, mt, wp - ml, hp - mt};
  if (textPart) chunks = FitText(RemoveLinkMarkup(b), fonts.text, textBox, bodyBox);

  const RECT page{0, 0, wp, hp};
  // Each page is filled white and framed in black along its edge.
  auto blankPage = [&] {
    StartPage(m_dc);
    FillRect(m_dc, &page, static_cast<HBRUSH>(Stock(WHITE_BRUSH)));
    FrameRect(m_dc, &page, static_cast<HBRUSH>(Stock(BLACK_BRUSH)));
  };
  auto draw = [&](HFONT font, const char* text, RECT box, UINT format) {
    SelectObject(m_dc, font);
    DrawTextA(m_dc, text, -1, &box, format);
  };
  const UINT centred = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  const UINT oneLine = DT_SINGLELINE | DT_LEFT | DT_VCENTER;
  const UINT wrapped = DT_WORDBREAK | DT_NOCLIP;
  HGDIOBJ previousFont = SelectObject(m_dc, fonts.text);

  blankPage();
  // The chapter and sub-chapter titles print only with a text part, and the subtitle only under a
  // chapter title.
  if (textPart) {
    if (t1) {
      draw(fonts.title, t1, titleBox, centred);
      if (t2) draw(fonts.subTitle, t2, subBox, centred);
    }
    draw(fonts.cardTitle, h, cardTitleBox, oneLine);
    if (!chunks.empty()) draw(fonts.text, chunks[0].c_str(), textBox, wrapped);
  }
  if (picturePart) {
    // The picture in the memory DC is stretched from its full size into the fitted box and then
    // framed.
    StretchBlt(m_dc, pictureBox.left, pictureBox.top, pictureBox.right - pictureBox.left,
               pictureBox.bottom - pictureBox.top, memory, 0, 0, picture.width, picture.height, SRCCOPY);
    FrameRect(m_dc, &pictureBox, static_cast<HBRUSH>(Stock(BLACK_BRUSH)));
    if (c1) draw(fonts.caption1, c1, caption1Box, wrapped);
    draw(fonts.caption2, c2, caption2Box, oneLine);
  }
  EndPage(m_dc);
  // Each chunk after the first gets a page of its own, up to nine more.
  for (size_t i = 1; i < chunks.size(); ++i) {
    blankPage();
    draw(fonts.text, chunks[i].c_str(), bodyBox, wrapped);
    EndPage(m_dc);
  }
  if (previousFont) SelectObject(m_dc, previousFont);
  return true;
}

bool CPrintManager::PrintCard(const char* t1, const char* t2, const char* h, const char* b, const char* c1,
                              const char* c2, const char* picture) {
  if (!CreatePrinter()) return false;
  return Document("PrintCard", [&] { return ComposeCard(t1, t2, h, b, c1, c2, picture); });
}

bool CPrintManager::ComposeChapter(uint32_t chapterHandle, bool withPictures) {
  CDataBase* db = GetDataBase();
  CChapter* chapter = db ? db->GetChapterByHandle(chapterHandle) : nullptr;
  if (!chapter) return false;
  // Titles go only to the first card of each sub-chapter, and captions and the picture only when
  // pictures are wanted. A card that ComposeCard rejects adds no page, and the chapter goes on.
  for (const auto& sub : chapter->subChapterOrder) {
    bool first = true;
    for (const auto& card : sub->second.cardOrder) {
      const CCard& c = card->second;
      const char* picture = withPictures && !c.picture.empty() ? c.picture.c_str() : nullptr;
      ComposeCard(first ? db->GetChapterName(chapterHandle) : nullptr,
                  first ? db->GetSubChapterName(chapterHandle, sub->first) : nullptr, db->GetText(c.title),
                  db->GetText(c.text), withPictures ? db->GetText(c.secondTitle) : nullptr,
                  withPictures ? db->GetText(c.secondText) : nullptr, picture);
      first = false;
    }
  }
  return true;
}

bool CPrintManager::PrintChapter(uint32_t chapter, bool withPictures) {
  CDataBase* db = GetDataBase();
  // The chapter is checked before the printer is opened, so an unknown chapter opens no printer.
  if (!db || !db->GetChapterByHandle(chapter) || !CreatePrinter()) return false;
  return Document("PrintChapter", [&] { return ComposeChapter(chapter, withPictures); });
}

bool CPrintManager::PrintDatabase(bool withPictures) {
  CDataBase* db = GetDataBase();
  if (!db || !CreatePrinter()) return false;
  return Document("PrintDatabase", [&] {
    // Chapters print in database order; the document is ended even when no card makes a page.
    for (const auto& chapter : db->GetChapterOrder()) ComposeChapter(chapter->first, withPictures);
    return true;
  });
}

bool CPrintManager::PrintFitted(const char* document, int32_t width, int32_t height, const void* bits,
                                const BITMAPINFO& info, bool mirrored, bool framed) {
  if (width <= 0 || height <= 0) return false;
  const int32_t wp = GetDeviceCaps(m_dc, HORZRES), hp = GetDeviceCaps(m_dc, VERTRES);
  // The picture keeps its ratio at full page height, narrowed to the page width, and is centred: a
  // 1000 x 500 picture on a 4800 x 6600 page becomes 4800 x 2400 with its top at 2100.
  Fit fit = FitPicture(double(width) / double(height), hp, wp);
  const int32_t left = (wp - fit.width) / 2, top = (hp - fit.height) / 2;
  return Document(document, [&] {
    StartPage(m_dc);
    // A negative width drawn from the right edge makes StretchDIBits mirror the picture left to
    // right.
    const int32_t x = mirrored ? left + fit.width : left, w = mirrored ? -fit.width : fit.width;
    bool drawn =
        StretchDIBits(m_dc, x, top, w, fit.height, 0, 0, width, height, bits, &info, DIB_RGB_COLORS, SRCCOPY) != 0;
    if (drawn && framed) {
      RECT box{left, top, left + fit.width, top + fit.height};
      FrameRect(m_dc, &box, static_cast<HBRUSH>(Stock(BLACK_BRUSH)));
    }
    EndPage(m_dc);
    // A failed blit returns false here, which makes Document abort the job.
    return drawn;
  });
}

bool CPrintManager::PrintScreenshot() {
  if (!CreatePrinter()) return false;
  HWND window = GetWorldHost()->GetMainWindow();
  RECT client{};
  if (!window || !GetClientRect(window, &client)) return false;
  const int32_t width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info = Dib24(width, height);
  void* bits = nullptr;
  // Each handle is made only when the one before it succeeded, and each is released below
  // whichever step failed.
  HBITMAP bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = bitmap ? CreateCompatibleDC(m_dc) : nullptr;
  HDC screen = memory ? GetDC(window) : nullptr;
  bool copied = false;
  if (screen) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Copies the window's client area into the DIB section through the memory DC; the bitmap is
    // deselected before that DC is deleted.
    copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
    SelectObject(memory, previous);
    ReleaseDC(window, screen);
  }
  if (memory) DeleteDC(memory);
  bool result = false;
  if (copied) {
    // Rows are converted one at a time because each row's stride is padded to four bytes.
    if (m_greyscale)
      for (int32_t y = 0; y < height; ++y)
        ConvertToGrey(static_cast<uint8_t*>(bits) + size_t(y) * size_t(Rows(width)), size_t(width));
    result = PrintFitted("Screenshot", width, height, bits, info, false, true);
  }
  if (bitmap) DeleteObject(bitmap);
  return result;
}

// The picture's DIB section is freed when picture goes out of scope, after the page is printed.
bool CPrintManager::PrintBitmap(const char* file) {
  if (!CreatePrinter()) return false;
  Picture picture;
  if (!LoadPicture(file, picture)) return false;
  return PrintFitted("Jpeg", picture.width, picture.height, picture.bits, picture.info, true, false);
}
