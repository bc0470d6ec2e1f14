// Printers, documents and the PDF page device behind printer DCs.
#include "platform/print/print.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/gdi/page_device.h"

namespace {

print::MessageSink g_sink = nullptr;

void Report(const std::string& line) {
  if (g_sink) {
    g_sink(line.c_str());
  } else {
    OutputDebugStringA((line + "\n").c_str());
  }
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

bool CupsAllowed() { return Env("ORVEX_PRINT_DIR") == nullptr; }

// libcups, loaded the first time a printing service is looked for: a
// program that never prints, and the tests (which keep PDFs in a folder),
// never load it or the libraries it pulls in.
struct Cups {
  const char* (*getDefault)() = nullptr;
  cups_dest_t* (*getNamedDest)(http_t*, const char*, const char*) = nullptr;
  void (*freeDests)(int, cups_dest_t*) = nullptr;
  int (*printFile)(const char*, const char*, const char*, int, cups_option_t*) = nullptr;
  const char* (*lastErrorString)() = nullptr;
  bool loaded = false;
};

const Cups* LoadCups() {
  static Cups cups;
  static bool tried = false;
  if (!CupsAllowed()) return nullptr;
  if (!tried) {
    tried = true;
    if (void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL)) {
      cups.getDefault = reinterpret_cast<decltype(cups.getDefault)>(dlsym(lib, "cupsGetDefault"));
      cups.getNamedDest = reinterpret_cast<decltype(cups.getNamedDest)>(dlsym(lib, "cupsGetNamedDest"));
      cups.freeDests = reinterpret_cast<decltype(cups.freeDests)>(dlsym(lib, "cupsFreeDests"));
      cups.printFile = reinterpret_cast<decltype(cups.printFile)>(dlsym(lib, "cupsPrintFile"));
      cups.lastErrorString = reinterpret_cast<decltype(cups.lastErrorString)>(dlsym(lib, "cupsLastErrorString"));
      cups.loaded = cups.getDefault && cups.getNamedDest && cups.freeDests && cups.printFile && cups.lastErrorString;
    }
  }
  return cups.loaded ? &cups : nullptr;
}

// The folder finished PDFs are kept in.
std::string PrintFolder() {
  if (const char* dir = Env("ORVEX_PRINT_DIR")) return dir;
  char module[4096];
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  std::string path(module, n);
  size_t slash = path.rfind('/');
  path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return path + "/Prints";
}

std::string DeviceEntry() {
  if (const char* entry = std::getenv("ORVEX_PRINT_DEVICE")) return entry;
  if (const Cups* cups = LoadCups()) {
    if (const char* dest = cups->getDefault()) return std::string(dest) + ",cups," + dest;
  }
  return "PDF,pdf,FILE:";
}

enum class Sink { kFolder, kCups };

struct Printer {
  std::string name;
  Sink sink = Sink::kFolder;
};

std::unordered_map<void*, std::unique_ptr<Printer>>& Printers() {
  static auto* printers = new std::unordered_map<void*, std::unique_ptr<Printer>>;
  return *printers;
}

Printer* FindPrinter(HANDLE handle) {
  auto it = Printers().find(handle);
  return it == Printers().end() ? nullptr : it->second.get();
}

DEVMODEA DefaultSettings(const std::string& name) {
  DEVMODEA dm{};
  std::snprintf(dm.dmDeviceName, sizeof dm.dmDeviceName, "%s", name.c_str());
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmFields = DM_ORIENTATION | DM_PRINTQUALITY | DM_COLOR;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPrintQuality = DMRES_MEDIUM;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmCopies = 1;
  return dm;
}

// The fields `in` names, over the settings.
void Merge(DEVMODEA& dm, const DEVMODEA& in) {
  if (in.dmFields & DM_ORIENTATION) dm.dmOrientation = in.dmOrientation;
  if (in.dmFields & DM_PRINTQUALITY) dm.dmPrintQuality = in.dmPrintQuality;
  if (in.dmFields & DM_COLOR) dm.dmColor = in.dmColor;
}

int DotsPerInch(short quality) {
  switch (quality) {
    case DMRES_HIGH: return 600;
    case DMRES_MEDIUM: return 300;
    case DMRES_LOW: return 150;
    case DMRES_DRAFT: return 75;
    default: return quality >= 72 && quality <= 1200 ? quality : 0;
  }
}

uint32_t Grey(uint32_t rgb) {
  double v = 0.299 * double(rgb >> 16 & 0xFF) + 0.587 * double(rgb >> 8 & 0xFF) + 0.114 * double(rgb & 0xFF);
  uint32_t g = uint32_t(std::clamp(v, 0.0, 255.0));
  return g << 16 | g << 8 | g;
}

// A printer's page: a PDF surface drawn in device pixels while a document
// is open.
class PdfPage final : public gdi::PageDevice {
 public:
  PdfPage(Sink sink, std::string destination, int dpi, bool landscape, bool grey, bool bitmaps)
      : sink_(sink), destination_(std::move(destination)), dpi_(dpi), grey_(grey), bitmaps_(bitmaps) {
    width_ = int(std::lround(210.0 / 25.4 * dpi));
    height_ = int(std::lround(297.0 / 25.4 * dpi));
    if (landscape) std::swap(width_, height_);
  }
  ~PdfPage() override {
    Abandon();
    for (auto& [key, face] : faces_) cairo_font_face_destroy(face);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Dpi() const { return dpi_; }
  bool Bitmaps() const { return bitmaps_; }

  int StartDoc(const char* name);
  int StartPage();
  int EndPage();
  int EndDoc();
  void Abandon();

  void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t rgb) override;
  void Image(const gdi::Pixels& source, gdi::SignedRect from, gdi::SignedRect to) override;
  void Glyphs(const gdi::GlyphRun& run) override;

 private:
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length);
  void SetColour(uint32_t rgb) {
    if (grey_) rgb = Grey(rgb);
    cairo_set_source_rgb(cr_, double(rgb >> 16 & 0xFF) / 255.0, double(rgb >> 8 & 0xFF) / 255.0,
                         double(rgb & 0xFF) / 255.0);
  }
  cairo_font_face_t* Face(const std::string& file, int index);
  // Closes the temporary file; false when it could not be kept whole.
  bool CloseFile();
  bool Fail(const std::string& what);

  Sink sink_;
  std::string destination_;
  int dpi_, width_ = 0, height_ = 0;
  bool grey_, bitmaps_;
  std::string docName_, folder_, temporary_;
  int fd_ = -1;
  int writeError_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool inPage_ = false;
  std::map<std::pair<std::string, int>, cairo_font_face_t*> faces_;
};

cairo_status_t PdfPage::Write(void* closure, const unsigned char* data, unsigned int length) {
  auto* page = static_cast<PdfPage*>(closure);
  while (length > 0) {
    ssize_t n = ::write(page->fd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      page->writeError_ = n < 0 ? errno : ENOSPC;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= unsigned(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

bool PdfPage::Fail(const std::string& what) {
  Report("Printing \"" + docName_ + "\": " + what);
  Abandon();
  return false;
}

int PdfPage::StartDoc(const char* name) {
  if (surface_) return SP_ERROR;
  docName_ = name && *name ? name : "Document";
  for (char& c : docName_)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
  writeError_ = 0;
  std::error_code noTemp;
  folder_ = sink_ == Sink::kFolder ? PrintFolder() : std::filesystem::temp_directory_path(noTemp).string();
  if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
    Fail("cannot make the folder " + folder_ + ": " + std::strerror(errno));
    return SP_ERROR;
  }
  std::string pattern = folder_ + "/." + docName_ + "-XXXXXX.part";
  std::unique_ptr<char[]> buffer(new char[pattern.size() + 1]);
  std::memcpy(buffer.get(), pattern.c_str(), pattern.size() + 1);
  fd_ = ::mkstemps(buffer.get(), 5);
  if (fd_ < 0) {
    Fail("cannot write into " + folder_ + ": " + std::strerror(errno));
    return SP_ERROR;
  }
  temporary_ = buffer.get();
  double points = 72.0 / dpi_;
  surface_ = cairo_pdf_surface_create_for_stream(Write, this, width_ * points, height_ * points);
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    Fail("cannot start the document");
    return SP_ERROR;
  }
  cairo_scale(cr_, points, points);
  static int job = 0;
  return ++job;
}

int PdfPage::StartPage() {
  if (!cr_ || inPage_) return 0;
  inPage_ = true;
  return 1;
}

int PdfPage::EndPage() {
  if (!cr_ || !inPage_) return 0;
  inPage_ = false;
  cairo_show_page(cr_);
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

bool PdfPage::CloseFile() {
  bool ok = true;
  if (fd_ >= 0) {
    if (::fsync(fd_) != 0 && errno != EINVAL) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
  }
  return ok;
}

int PdfPage::EndDoc() {
  if (!surface_) return SP_ERROR;
  if (inPage_) EndPage();
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  bool closed = CloseFile();
  if (status != CAIRO_STATUS_SUCCESS || writeError_ || !closed) {
    int error = writeError_ ? writeError_ : errno;
    Fail(std::string("cannot write the PDF in ") + folder_ + ": " +
         (status != CAIRO_STATUS_SUCCESS && !writeError_ ? cairo_status_to_string(status) : std::strerror(error)));
    return SP_ERROR;
  }
  if (sink_ == Sink::kCups) {
    const Cups* cups = LoadCups();
    int id = cups ? cups->printFile(destination_.c_str(), temporary_.c_str(), docName_.c_str(), 0, nullptr) : 0;
    if (id == 0) {
      Fail("the printer " + destination_ + " refused it: " + (cups ? cups->lastErrorString() : "no CUPS"));
      return SP_ERROR;
    }
    ::unlink(temporary_.c_str());
    temporary_.clear();
    Report("Printing \"" + docName_ + "\": sent to " + destination_);
    return 1;
  }
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
  // link() refuses a taken name, so an earlier print is never replaced; a
  // folder without hard links gets a rename onto a name not taken.
  for (int n = 1; n < 1000; ++n) {
    std::string target = folder_ + "/" + docName_ + " " + stamp + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".pdf";
    bool linked = ::link(temporary_.c_str(), target.c_str()) == 0;
    if (!linked && errno == EEXIST) continue;
    if (linked) {
      ::unlink(temporary_.c_str());
    } else {
      struct stat st;
      if (::stat(target.c_str(), &st) == 0 || ::rename(temporary_.c_str(), target.c_str()) != 0) break;
    }
    temporary_.clear();
    Report("Printing \"" + docName_ + "\": kept in " + target);
    return 1;
  }
  Fail("cannot name the PDF in " + folder_ + ": " + std::strerror(errno));
  return SP_ERROR;
}

void PdfPage::Abandon() {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_) {
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  inPage_ = false;
  CloseFile();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void PdfPage::Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t rgb) {
  if (!inPage_) return;
  SetColour(rgb);
  cairo_rectangle(cr_, double(left), double(top), double(right - left), double(bottom - top));
  cairo_fill(cr_);
}

void PdfPage::Image(const gdi::Pixels& source, gdi::SignedRect from, gdi::SignedRect to) {
  if (!inPage_ || from.width == 0 || from.height == 0 || to.width == 0 || to.height == 0) return;
  // Both rectangles normalised; a sign difference mirrors.
  bool flipX = (from.width < 0) != (to.width < 0), flipY = (from.height < 0) != (to.height < 0);
  if (from.width < 0) from = {from.x + from.width, from.y, -from.width, from.height};
  if (from.height < 0) from = {from.x, from.y + from.height, from.width, -from.height};
  if (to.width < 0) to = {to.x + to.width, to.y, -to.width, to.height};
  if (to.height < 0) to = {to.x, to.y + to.height, to.width, -to.height};
  if (from.width > 32767 || from.height > 32767) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(from.width), int(from.height));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int64_t y = 0; y < from.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int64_t x = 0; x < from.width; ++x) {
      int64_t sx = from.x + x, sy = from.y + y;
      bool inside = sx >= 0 && sy >= 0 && sx < source.width && sy < source.height;
      uint32_t rgb = inside ? source.Get(int(sx), int(sy)) : 0xFFFFFF;  // paper where there is no picture
      row[x] = grey_ ? Grey(rgb) : rgb;
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr_);
  cairo_rectangle(cr_, double(to.x), double(to.y), double(to.width), double(to.height));
  cairo_clip(cr_);
  cairo_translate(cr_, double(to.x + (flipX ? to.width : 0)), double(to.y + (flipY ? to.height : 0)));
  cairo_scale(cr_, (flipX ? -1.0 : 1.0) * double(to.width) / double(from.width),
              (flipY ? -1.0 : 1.0) * double(to.height) / double(from.height));
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(image);
}

cairo_font_face_t* PdfPage::Face(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, index);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  faces_.emplace(key, face);
  return face;
}

void PdfPage::Glyphs(const gdi::GlyphRun& run) {
  if (!inPage_ || run.glyphs.empty()) return;
  cairo_font_face_t* face = Face(run.faceFile, run.faceIndex);
  if (!face) return;
  std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = {run.glyphs[i], double(run.x[i]), double(run.baseline)};
  cairo_save(cr_);
  if (run.clipped) {
    cairo_rectangle(cr_, run.clip.left, run.clip.top, double(run.clip.right) - run.clip.left,
                    double(run.clip.bottom) - run.clip.top);
    cairo_clip(cr_);
  }
  cairo_set_font_face(cr_, face);
  cairo_set_font_size(cr_, run.emPixels);
  SetColour(run.rgb);
  // One cluster per glyph when the text maps one to one, so that the
  // document's text reads back as it was written.
  std::vector<cairo_text_cluster_t> clusters;
  size_t bytes = 0, count = 0;
  for (size_t i = 0; i < run.utf8.size(); ++i)
    if ((static_cast<unsigned char>(run.utf8[i]) & 0xC0) != 0x80) ++count;
  if (count == glyphs.size()) {
    for (size_t i = 0; i < run.utf8.size();) {
      size_t len = 1;
      while (i + len < run.utf8.size() && (static_cast<unsigned char>(run.utf8[i + len]) & 0xC0) == 0x80) ++len;
      clusters.push_back({int(len), 1});
      i += len;
      bytes += len;
    }
    cairo_show_text_glyphs(cr_, run.utf8.data(), int(bytes), glyphs.data(), int(glyphs.size()), clusters.data(),
                           int(clusters.size()), cairo_text_cluster_flags_t(0));
  } else {
    cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
  }
  cairo_restore(cr_);
}

PdfPage* FindPage(HDC dc) { return dynamic_cast<PdfPage*>(gdi::FindPageDevice(dc)); }

}  // namespace

void print::SetMessageSink(MessageSink sink) { g_sink = sink; }

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string value = defaultValue ? defaultValue : "";
  if (section && key && strcasecmp(section, "windows") == 0 && strcasecmp(key, "device") == 0) value = DeviceEntry();
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return DWORD(n);
}

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, void*) {
  if (!printer) return FALSE;
  *printer = nullptr;
  if (!name) return FALSE;
  auto p = std::make_unique<Printer>();
  p->name = name;
  if (std::strcmp(name, "PDF") == 0) {
    p->sink = Sink::kFolder;
  } else {
    const Cups* cups = LoadCups();
    cups_dest_t* dest = cups ? cups->getNamedDest(CUPS_HTTP_DEFAULT, name, nullptr) : nullptr;
    if (!dest) return FALSE;
    cups->freeDests(1, dest);
    p->sink = Sink::kCups;
  }
  void* key = p.get();
  Printers().emplace(key, std::move(p));
  *printer = key;
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) { return Printers().erase(printer) ? TRUE : FALSE; }

LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR, DEVMODEA* out, DEVMODEA* in, DWORD mode) {
  Printer* p = FindPrinter(printer);
  if (!p) return -1;
  if (mode == 0) return LONG(sizeof(DEVMODEA));
  if (!(mode & DM_OUT_BUFFER) || !out) return -1;
  DEVMODEA dm = DefaultSettings(p->name);
  if ((mode & DM_IN_BUFFER) && in) Merge(dm, *in);
  *out = dm;
  return IDOK;
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* settings) {
  if (!driver || !device) return nullptr;
  Sink sink;
  bool bitmaps = true;
  if (std::strcmp(driver, "pdf") == 0) {
    sink = Sink::kFolder;
  } else if (std::strcmp(driver, "pdf-textonly") == 0) {
    sink = Sink::kFolder;
    bitmaps = false;
  } else if (std::strcmp(driver, "cups") == 0 && LoadCups()) {
    sink = Sink::kCups;
  } else {
    return nullptr;
  }
  DEVMODEA dm = DefaultSettings(device);
  if (settings) Merge(dm, *settings);
  int dpi = DotsPerInch(dm.dmPrintQuality);
  if (dpi == 0) return nullptr;
  return gdi::CreatePageDc(std::make_unique<PdfPage>(sink, device, dpi, dm.dmOrientation == DMORIENT_LANDSCAPE,
                                                     dm.dmColor == DMCOLOR_MONOCHROME, bitmaps));
}

int GetDeviceCaps(HDC dc, int index) {
  PdfPage* page = FindPage(dc);
  if (!page) return 0;
  switch (index) {
    case HORZRES: return page->Width();
    case VERTRES: return page->Height();
    case LOGPIXELSX:
    case LOGPIXELSY: return page->Dpi();
    case RASTERCAPS: return page->Bitmaps() ? RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB : 0;
    default: return 0;
  }
}

int StartDocA(HDC dc, const DOCINFOA* info) {
  PdfPage* page = FindPage(dc);
  return page ? page->StartDoc(info ? info->lpszDocName : nullptr) : SP_ERROR;
}

int StartPage(HDC dc) {
  PdfPage* page = FindPage(dc);
  return page ? page->StartPage() : 0;
}

int EndPage(HDC dc) {
  PdfPage* page = FindPage(dc);
  return page ? page->EndPage() : 0;
}

int EndDoc(HDC dc) {
  PdfPage* page = FindPage(dc);
  return page ? page->EndDoc() : SP_ERROR;
}

int AbortDoc(HDC dc) {
  PdfPage* page = FindPage(dc);
  if (!page) return SP_ERROR;
  page->Abandon();
  return 1;
}
