// Device contexts, bitmaps and brushes. Handles are the addresses of our
// records and are looked up in a table before use, so a stale or foreign
// handle is refused instead of followed. Main thread only.
#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/page_device.h"
#include "platform/gdi/pixels.h"
#include "platform/win32/sdl_window.h"

namespace {

using gdi::Layout;
using gdi::Pixels;

struct Dc;

// A bitmap's own pixel memory, from calloc: zeroed in one call (and, for a
// large bitmap, by the system as its pages are first touched), not byte by
// byte.
struct FreeBytes {
  // Frees with std::free because OwnedBitmap allocates the storage with calloc.
  void operator()(uint8_t* p) const { std::free(p); }
};

// A bitmap records the one memory DC it is selected into; a stock bitmap never records one and may
// sit in many DCs.
struct Bitmap {
  Pixels pixels;
  std::unique_ptr<uint8_t[], FreeBytes> storage;
  Dc* selectedIn = nullptr;
  bool stock = false;
};

struct Brush {
  COLORREF colour = 0;
  // A null brush is accepted everywhere but fills nothing.
  bool null = false;
};

enum class DcKind { kMemory, kSurface, kWindow, kPage };

// A DC draws into its bitmap, or into its page device when it is a page DC. Surface and window DCs
// own the Bitmap record they draw into, while a memory DC points at a bitmap selected into it.
struct Dc {
  DcKind kind = DcKind::kMemory;
  Bitmap* bitmap = nullptr;     // the selected bitmap
  std::unique_ptr<Bitmap> own;  // the picture of a surface or window DC
  HGDIOBJ brush = nullptr;
  HWND window = nullptr;
  // The hash of the device's frame at GetDC, later used to tell whether the device has presented
  // since.
  std::optional<uint64_t> deviceFrame;  // hash of the device's frame at GetDC
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  int mapMode = MM_TEXT;
  gdi::TextState text;
  std::unique_ptr<gdi::PageDevice> device;  // a page DC's
};

// The picture drawn into a device window through its DC, with the device's
// frame it was drawn over.
struct ShownPicture {
  // The picture a window DC left behind for a window that renders with OpenGL; ReadShown shows it
  // until the device presents a different frame.
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::optional<uint64_t> deviceFrame;
};

struct State {
  // Handles are the addresses of these records, and each map owns the records it holds.
  std::unordered_map<void*, std::unique_ptr<Dc>> dcs;
  std::unordered_map<void*, std::unique_ptr<Bitmap>> bitmaps;
  std::unordered_map<void*, std::unique_ptr<Brush>> brushes;
  std::unordered_map<HWND, ShownPicture> shown;
  std::unordered_set<Uint32> surfaceWindows;  // SDL ids, see UsesWindowSurface
  // The array is indexed directly by the stock object number that GetStockObject accepts, and its
  // last entry is the null brush.
  Brush stockBrushes[6] = {{0xFFFFFF, false}, {0xC0C0C0, false}, {0x808080, false},
                           {0x404040, false}, {0x000000, false}, {0, true}};
  // A 1x1 32-bit stock bitmap that every new memory DC starts with, so drawing always has a
  // target.
  Bitmap defaultBitmap;
  uint8_t defaultPixel[4] = {};

  State() {
    // The fields are row start, stride, width, height, layout and palette, the same order
    // CreateSurfaceDc uses.
    defaultBitmap.pixels = {defaultPixel, 4, 1, 1, Layout::k32, nullptr};
    defaultBitmap.stock = true;
  }
};

State& S() {
  static State* state = new State;  // lives to the end: handles may be used at exit
  return *state;
}

Dc* FindDc(HDC handle) {
  auto it = S().dcs.find(handle);
  return it == S().dcs.end() ? nullptr : it->second.get();
}

Bitmap* FindBitmap(HGDIOBJ handle) {
  // The default bitmap is not in the map, so it is recognised by address first.
  if (handle == &S().defaultBitmap) return &S().defaultBitmap;
  auto it = S().bitmaps.find(handle);
  return it == S().bitmaps.end() ? nullptr : it->second.get();
}

bool IsStockBrush(HGDIOBJ handle) {
  // The six stock brushes live in the array rather than the map, so they are matched by address.
  for (Brush& b : S().stockBrushes)
    if (handle == &b) return true;
  return false;
}

Brush* FindBrush(HGDIOBJ handle) {
  // A stock brush is matched by address before the map is searched, because it is never in the
  // map.
  if (IsStockBrush(handle)) return static_cast<Brush*>(handle);
  auto it = S().brushes.find(handle);
  return it == S().brushes.end() ? nullptr : it->second.get();
}

// The handle is the address of the record, and the map keeps the record alive until it is erased.
HDC Register(std::unique_ptr<Dc> dc) {
  void* key = dc.get();
  S().dcs.emplace(key, std::move(dc));
  return static_cast<HDC>(key);
}

// A COLORREF keeps red in its low byte; this swaps it into 0x00RRGGBB, so 0x0000FF becomes
// 0xFF0000.
uint32_t RgbOf(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

std::unique_ptr<Bitmap> OwnedBitmap(int width, int height, Layout layout, bool bottomUp) {
  auto b = std::make_unique<Bitmap>();
  // Rows are padded to 4 bytes: a 24-bit row 3 pixels wide needs 9 bytes and takes 12.
  size_t rowBytes = (size_t(width) * gdi::BytesPerPixel(layout) + 3) / 4 * 4;
  // At least 1 byte is requested, so calloc is never asked for zero; failure throws
  // std::bad_alloc.
  b->storage.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(rowBytes * size_t(height), 1), 1)));
  if (!b->storage) throw std::bad_alloc();
  b->pixels.width = width;
  b->pixels.height = height;
  b->pixels.layout = layout;
  if (bottomUp) {
    // A bottom-up bitmap starts its rows at the last row in memory with a negative stride, so y 0
    // is still the top of the image.
    b->pixels.row0 = b->storage.get() + (height - 1) * ptrdiff_t(rowBytes);
    b->pixels.stride = -ptrdiff_t(rowBytes);
  } else {
    b->pixels.row0 = b->storage.get();
    b->pixels.stride = ptrdiff_t(rowBytes);
  }
  return b;
}

// The rectangle is clipped to the bitmap, right and bottom exclusive; an empty or inverted
// rectangle fills nothing.
void FillPixels(const Pixels& p, int left, int top, int right, int bottom, uint32_t rgb) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, p.width);
  bottom = std::min(bottom, p.height);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) p.Put(x, y, rgb);
}

// A multiply-xor hash over the low 24 bits of each pixel, so the top byte never counts; it only
// tells one device frame from another.
uint64_t HashFrame(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : pixels) {
    h ^= v & 0xFFFFFF;
    h *= 1099511628211ull;
  }
  return h;
}

// ---- What a window shows --------------------------------------------------

// Whether the window is shown through SDL's window surface: it had no OpenGL
// context when we first drew into it. SDL does not support its window
// surface on a window that renders with OpenGL, and taking the surface can
// give the window an OpenGL renderer of SDL's, so the flag is read once.
bool UsesWindowSurface(SDL_Window* sdl) {
  Uint32 id = SDL_GetWindowID(sdl);
  if (S().surfaceWindows.count(id)) return true;
  if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) return false;
  S().surfaceWindows.insert(id);
  return true;
}

// SDL may back a window surface with a renderer of its own on OpenGL, which
// makes its context current; the Direct3D layer expects its own to stay.
class KeepGlContext {
 public:
  // Saves the current window and context; the destructor restores them only if something changed
  // them.
  KeepGlContext() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
  ~KeepGlContext() {
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }
  KeepGlContext(const KeepGlContext&) = delete;
  KeepGlContext& operator=(const KeepGlContext&) = delete;

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

// Fills `out` (width x height, 0x00RRGGBB, top row first) with the window's
// client area as it is shown now. `deviceFrame` receives the hash of the
// device's presented frame when a device presents into the window.
bool ReadShown(HWND window, int* width, int* height, std::vector<uint32_t>* out,
               std::optional<uint64_t>* deviceFrame) {
  SDL_Window* sdl = win32::GetSdlWindow(window);
  if (!sdl) {
    // An unknown window loses any picture saved for it, and the read fails.
    S().shown.erase(window);
    return false;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  w = std::max(w, 0);
  h = std::max(h, 0);
  *width = w;
  *height = h;
  // Anything that no source covers stays black.
  out->assign(size_t(w) * size_t(h), 0);
  deviceFrame->reset();

  // Copies the top-left overlap of the source and the window, dropping each pixel's top byte.
  auto place = [&](const uint32_t* src, int sw, int sh) {
    for (int y = 0; y < std::min(h, sh); ++y)
      for (int x = 0; x < std::min(w, sw); ++x)
        (*out)[size_t(y) * size_t(w) + size_t(x)] = src[size_t(y) * size_t(sw) + size_t(x)] & 0xFFFFFF;
  };

  if (!UsesWindowSurface(sdl)) {
    UINT fw = 0, fh = 0;
    std::vector<uint32_t> frame;
    // The device frame is read twice: first for its size, then into a buffer of that size. A frame
    // that cannot be read counts as none.
    if (d3d9::ReadWindowFrame(window, &fw, &fh, nullptr, 0)) {
      frame.resize(size_t(fw) * fh);
      if (d3d9::ReadWindowFrame(window, &fw, &fh, frame.data(), frame.size())) {
        *deviceFrame = HashFrame(frame);
      } else {
        frame.clear();
      }
    }
    auto it = S().shown.find(window);
    // A saved DC picture is shown only while the device frame's hash matches the one it was drawn
    // over; two missing frames also match.
    if (it != S().shown.end() && it->second.deviceFrame == *deviceFrame) {
      place(it->second.pixels.data(), it->second.width, it->second.height);
    } else {
      if (it != S().shown.end()) S().shown.erase(it);  // the device presented since
      // Without a saved picture the device frame is shown, or black if there is none.
      if (deviceFrame->has_value()) place(frame.data(), int(fw), int(fh));
    }
    return true;
  }

  KeepGlContext keep;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl);
  // A window without a usable surface reads as all black, but the read still succeeds.
  if (!surface || surface->w <= 0 || surface->h <= 0) return true;
  std::vector<uint32_t> pixels(size_t(surface->w) * size_t(surface->h));
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // Converts the surface to 32-bit 0x00RRGGBB, top row first, 4 bytes for each pixel; if the
  // conversion fails the picture stays black.
  int rc = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                             SDL_PIXELFORMAT_RGB888, pixels.data(), surface->w * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (rc == 0) place(pixels.data(), surface->w, surface->h);
  return true;
}

// Makes a window DC's picture what the window shows.
void ShowPicture(const Dc& dc) {
  SDL_Window* sdl = win32::GetSdlWindow(dc.window);
  if (!sdl) return;
  const Pixels& p = dc.own->pixels;
  // The DC's pixels are gathered into 0x00RRGGBB, top row first, whatever the bitmap's layout.
  std::vector<uint32_t> pixels(size_t(p.width) * size_t(p.height));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) pixels[size_t(y) * size_t(p.width) + size_t(x)] = p.Get(x, y);

  // An OpenGL window cannot be drawn into here, so the picture is saved with the device frame it
  // was drawn over, for ReadShown.
  if (!UsesWindowSurface(sdl)) {
    ShownPicture& shown = S().shown[dc.window];
    shown.width = p.width;
    shown.height = p.height;
    shown.pixels = std::move(pixels);
    shown.deviceFrame = dc.deviceFrame;
    return;
  }
  KeepGlContext keep;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl);
  if (!surface) return;
  // Only the top-left overlap of the picture and the surface is copied.
  int w = std::min(surface->w, p.width), h = std::min(surface->h, p.height);
  if (w <= 0 || h <= 0) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels.data(), p.width * 4, surface->format->format,
                    surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(sdl);
}

// ---- DCs over surfaces -----------------------------------------------------

HDC CreateSurfaceDc(void* bits, INT pitch, UINT width, UINT height, D3DFORMAT format) {
  Layout layout;
  // Only four surface formats get a DC; any other yields null.
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
      layout = Layout::k32;
      break;
    case D3DFMT_R8G8B8:
      layout = Layout::k24;
      break;
    case D3DFMT_R5G6B5:
      layout = Layout::k565;
      break;
    case D3DFMT_X1R5G5B5:
      layout = Layout::k555;
      break;
    default:
      return nullptr;
  }
  if (!bits || width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
  // A negative pitch is allowed, for a bottom-up surface, but its magnitude must cover one row of
  // pixels.
  if (size_t(pitch < 0 ? -int64_t(pitch) : pitch) < size_t(width) * size_t(gdi::BytesPerPixel(layout)))
    return nullptr;
  auto dc = std::make_unique<Dc>();
  dc->kind = DcKind::kSurface;
  dc->own = std::make_unique<Bitmap>();
  // The DC draws straight into the caller's memory: its Bitmap record has no storage, so nothing
  // frees those bytes.
  dc->own->pixels = {static_cast<uint8_t*>(bits), pitch, int(width), int(height), layout, nullptr};
  dc->bitmap = dc->own.get();
  dc->brush = &S().stockBrushes[WHITE_BRUSH];
  return Register(std::move(dc));
}

void ReleaseSurfaceDc(HDC handle) {
  Dc* dc = FindDc(handle);
  // Only surface DCs are released here; a handle of any other kind is left alone.
  if (dc && dc->kind == DcKind::kSurface) S().dcs.erase(handle);
}

struct Installer {
  // Runs during static initialisation, so the Direct3D layer has the surface DC provider before
  // any call here.
  Installer() { gdi::InstallSurfaceDcProvider(); }
} g_installer;

}  // namespace

// ---- Services of our layer ------------------------------------------------------

bool gdi::FindDcText(HDC handle, DcText* out) {
  Dc* dc = FindDc(handle);
  if (!dc || !out) return false;
  // These pointers point into the DC's record and stay valid until the DC is deleted or released.
  out->state = &dc->text;
  // A page DC has no bitmap, so it reports no pixels and hands over its device.
  out->pixels = dc->bitmap ? &dc->bitmap->pixels : nullptr;
  out->textColour = dc->textColour;
  out->bkColour = dc->bkColour;
  out->bkMode = dc->bkMode;
  out->device = dc->device.get();
  return true;
}

HDC gdi::CreatePageDc(std::unique_ptr<PageDevice> device) {
  if (!device) return nullptr;
  auto dc = std::make_unique<Dc>();
  dc->kind = DcKind::kPage;
  dc->device = std::move(device);
  dc->brush = &S().stockBrushes[WHITE_BRUSH];
  return Register(std::move(dc));
}

gdi::PageDevice* gdi::FindPageDevice(HDC handle) {
  Dc* dc = FindDc(handle);
  return dc ? dc->device.get() : nullptr;
}

void gdi::InstallSurfaceDcProvider() {
  // The provider is static, so the pointer handed to the Direct3D layer stays valid.
  static const d3d9::SurfaceDcProvider provider{CreateSurfaceDc, ReleaseSurfaceDc};
  d3d9::SetSurfaceDcProvider(&provider);
}

bool gdi::ReadWindowPicture(HWND window, UINT* width, UINT* height, uint32_t* pixels, size_t capacity) {
  int w = 0, h = 0;
  std::vector<uint32_t> picture;
  std::optional<uint64_t> frame;
  if (!ReadShown(window, &w, &h, &picture, &frame)) return false;
  if (width) *width = UINT(w);
  if (height) *height = UINT(h);
  // Null pixels asks only for the size; a buffer smaller than the picture fails and copies
  // nothing.
  if (!pixels) return true;
  if (capacity < picture.size()) return false;
  std::copy(picture.begin(), picture.end(), pixels);
  return true;
}

// ---- Device contexts ---------------------------------------------------------

HDC GetDC(HWND window) {
  int w = 0, h = 0;
  std::vector<uint32_t> picture;
  std::optional<uint64_t> frame;
  // The DC draws on a copy of what the window shows now, and keeps the device frame it was read
  // over, so ReleaseDC can tie the picture to that frame.
  if (!window || !ReadShown(window, &w, &h, &picture, &frame)) return nullptr;
  auto dc = std::make_unique<Dc>();
  dc->kind = DcKind::kWindow;
  dc->window = window;
  dc->deviceFrame = frame;
  dc->own = OwnedBitmap(w, h, Layout::k32, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dc->own->pixels.Put(x, y, picture[size_t(y) * size_t(w) + size_t(x)]);
  dc->bitmap = dc->own.get();
  dc->brush = &S().stockBrushes[WHITE_BRUSH];
  return Register(std::move(dc));
}

int ReleaseDC(HWND window, HDC handle) {
  Dc* dc = FindDc(handle);
  // The window must be the one the DC came from; otherwise nothing is shown and 0 is returned.
  if (!dc || dc->kind != DcKind::kWindow || dc->window != window) return 0;
  ShowPicture(*dc);
  S().dcs.erase(handle);
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<Dc>();
  dc->kind = DcKind::kMemory;
  // The argument is ignored; a new memory DC starts with the stock 1x1 bitmap and the white brush.
  dc->bitmap = &S().defaultBitmap;
  dc->brush = &S().stockBrushes[WHITE_BRUSH];
  return Register(std::move(dc));
}

BOOL DeleteDC(HDC handle) {
  Dc* dc = FindDc(handle);
  // Only memory and page DCs are deleted here; window DCs go through ReleaseDC and surface DCs
  // through the provider.
  if (!dc || (dc->kind != DcKind::kMemory && dc->kind != DcKind::kPage)) return FALSE;
  // Clearing the mark lets DeleteObject free the bitmap, or another DC select it.
  if (dc->bitmap) dc->bitmap->selectedIn = nullptr;
  S().dcs.erase(handle);
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Dc* dc = FindDc(handle);
  if (!dc || !object) return nullptr;
  // Objects are tried as bitmap, then font, then brush; an unknown object returns null and changes
  // nothing.
  if (Bitmap* b = FindBitmap(object)) {
    if (dc->kind != DcKind::kMemory) return nullptr;
    // A bitmap already selected into another DC is refused; stock bitmaps may be shared.
    if (!b->stock && b->selectedIn && b->selectedIn != dc) return nullptr;
    Bitmap* previous = dc->bitmap;
    // The old bitmap is released before the new one is marked, so selecting the same bitmap again
    // keeps it marked.
    if (previous && !previous->stock) previous->selectedIn = nullptr;
    dc->bitmap = b;
    if (!b->stock) b->selectedIn = dc;
    return previous;
  }
  if (gdi::IsFont(object)) {
    // A DC with no font selected reports the stock font as the previous one.
    HGDIOBJ previous = dc->text.font ? dc->text.font : gdi::StockFont();
    dc->text.font = object;
    return previous;
  }
  if (FindBrush(object)) {
    HGDIOBJ previous = dc->brush;
    dc->brush = object;
    return previous;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  if (Bitmap* b = FindBitmap(object)) {
    // Stock objects report success and are never freed.
    if (b->stock) return TRUE;
    // A bitmap still selected into a DC cannot be deleted.
    if (b->selectedIn) return FALSE;
    S().bitmaps.erase(object);
    return TRUE;
  }
  if (IsStockBrush(object)) return TRUE;
  if (gdi::IsFont(object)) {
    if (object == gdi::StockFont()) return TRUE;
    // DCs using the font fall back to none, so they do not keep a handle that DestroyFont
    // invalidates.
    for (auto& [key, dc] : S().dcs)
      if (dc->text.font == object) dc->text.font = nullptr;
    return gdi::DestroyFont(object);
  }
  if (S().brushes.erase(object)) {
    for (auto& [key, dc] : S().dcs)
      if (dc->brush == object) dc->brush = &S().stockBrushes[WHITE_BRUSH];
    return TRUE;
  }
  return FALSE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  // The bits pointer is cleared first, so every failure leaves it null.
  if (bits) *bits = nullptr;
  gdi::DibFormat f;
  if (!gdi::ParseDib(info, usage, false, &f)) return nullptr;
  auto b = OwnedBitmap(f.width, f.height, f.layout, f.bottomUp);
  // The caller writes straight into the zeroed storage; for a bottom-up DIB its first row in
  // memory is the bottom of the image.
  if (bits) *bits = b->storage.get();
  void* key = b.get();
  S().bitmaps.emplace(key, std::move(b));
  return static_cast<HBITMAP>(key);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  // The DC is ignored: the bitmap is always 32-bit, top-down and zeroed.
  auto b = OwnedBitmap(width, height, Layout::k32, false);
  void* key = b.get();
  S().bitmaps.emplace(key, std::move(b));
  return static_cast<HBITMAP>(key);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = FindBitmap(bitmap);
  gdi::DibFormat f;
  if (!b || b->stock || !bits || !gdi::ParseDib(info, usage, true, &f)) return 0;
  if (start >= UINT(f.height)) return 0;
  // Lines are clipped to the DIB's height: with height 100, start 90 and 20 lines, count is 10.
  UINT count = std::min<UINT>(lines, UINT(f.height) - start);
  // The caller's array holds `count` scan lines, scan line `start` first.
  Pixels src;
  src.row0 = static_cast<uint8_t*>(const_cast<void*>(bits));
  src.stride = ptrdiff_t(f.rowBytes);
  src.width = f.width;
  src.height = int(count);
  src.layout = f.layout;
  src.palette = f.palette.data();
  const Pixels& dst = b->pixels;
  for (UINT i = 0; i < count; ++i) {
    UINT scan = start + i;
    int row = f.bottomUp ? f.height - 1 - int(scan) : int(scan);
    if (row >= dst.height) continue;
    for (int x = 0; x < std::min(f.width, dst.width); ++x) dst.Put(x, row, src.Get(x, int(i)));
  }
  return int(count);
}

int StretchDIBits(HDC handle, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  Dc* dc = FindDc(handle);
  gdi::DibFormat f;
  // Only SRCCOPY is drawn; any other raster operation returns 0.
  if (!dc || !(dc->bitmap || dc->device) || !bits || rop != SRCCOPY || !gdi::ParseDib(info, usage, true, &f))
    return 0;
  Pixels src = gdi::DibPixels(f, bits);
  // A bottom-up DIB's source rectangle counts from its bottom row.
  int64_t top = f.bottomUp ? int64_t(f.height) - ySrc - srcHeight : ySrc;
  gdi::SignedRect to{xDest, yDest, destWidth, destHeight}, from{xSrc, top, srcWidth, srcHeight};
  if (dc->device) dc->device->Image(src, from, to);
  else gdi::Stretch(dc->bitmap->pixels, to, src, from);
  // Returns the absolute source height, capped at INT_MAX.
  return int(std::min<int64_t>(srcHeight < 0 ? -int64_t(srcHeight) : srcHeight, INT_MAX));
}

BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  Dc* d = FindDc(dest);
  Dc* s = FindDc(source);
  // The source must have a bitmap, so a page DC can only be a destination.
  if (!d || !s || !(d->bitmap || d->device) || !s->bitmap || rop != SRCCOPY) return FALSE;
  Pixels src = s->bitmap->pixels;
  if (d->device) {
    d->device->Image(src, {xSrc, ySrc, srcWidth, srcHeight}, {xDest, yDest, destWidth, destHeight});
    return TRUE;
  }
  std::unique_ptr<Bitmap> copy;
  if (s->bitmap == d->bitmap) {
    // Reading and writing one picture: read from a copy, so overlapping
    // rectangles copy what was there before.
    copy = OwnedBitmap(src.width, src.height, Layout::k32, false);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) copy->pixels.Put(x, y, src.Get(x, y));
    src = copy->pixels;
  }
  gdi::Stretch(d->bitmap->pixels, {xDest, yDest, destWidth, destHeight}, src, {xSrc, ySrc, srcWidth, srcHeight});
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop) {
  // The source and destination sizes are the same, so nothing is stretched.
  return StretchBlt(dest, x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<Brush>();
  // The top byte of the colour is dropped.
  b->colour = colour & 0xFFFFFF;
  void* key = b.get();
  S().brushes.emplace(key, std::move(b));
  return static_cast<HBRUSH>(key);
}

HGDIOBJ GetStockObject(int which) {
  // Only the six stock brush numbers are served; any other number yields null.
  if (which < WHITE_BRUSH || which > NULL_BRUSH) return nullptr;
  return &S().stockBrushes[which];
}

namespace {

// Fills on the DC's picture or hands the fill to its page.
void FillArea(Dc& dc, int left, int top, int right, int bottom, uint32_t rgb) {
  if (dc.device) {
    // A page device gets only non-empty rectangles; the pixel path clips for itself.
    if (right > left && bottom > top) dc.device->Fill(left, top, right, bottom, rgb);
  } else {
    FillPixels(dc.bitmap->pixels, left, top, right, bottom, rgb);
  }
}

}  // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Dc* dc = FindDc(handle);
  Brush* b = FindBrush(brush);
  if (!dc || !rect || !b || !(dc->bitmap || dc->device)) return 0;
  // A null brush succeeds without drawing; right and bottom are exclusive.
  if (!b->null) FillArea(*dc, rect->left, rect->top, rect->right, rect->bottom, RgbOf(b->colour));
  return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Dc* dc = FindDc(handle);
  Brush* b = FindBrush(brush);
  if (!dc || !rect || !b || !(dc->bitmap || dc->device)) return 0;
  const RECT& r = *rect;
  if (b->null || r.right <= r.left || r.bottom <= r.top) return 1;
  uint32_t rgb = RgbOf(b->colour);
  // The frame is four one-pixel edges inside the rectangle: for (0,0,4,3) that is rows 0 and 2 and
  // columns 0 and 3.
  FillArea(*dc, r.left, r.top, r.right, r.top + 1, rgb);
  FillArea(*dc, r.left, r.bottom - 1, r.right, r.bottom, rgb);
  FillArea(*dc, r.left, r.top, r.left + 1, r.bottom, rgb);
  FillArea(*dc, r.right - 1, r.top, r.right, r.bottom, rgb);
  return 1;
}

// ---- DC state ------------------------------------------------------------------

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  Dc* dc = FindDc(handle);
  // An unknown DC yields CLR_INVALID and changes nothing.
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->textColour;
  dc->textColour = colour;
  return previous;
}

COLORREF GetTextColor(HDC handle) {
  Dc* dc = FindDc(handle);
  return dc ? dc->textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  Dc* dc = FindDc(handle);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->bkColour;
  dc->bkColour = colour;
  return previous;
}

COLORREF GetBkColor(HDC handle) {
  Dc* dc = FindDc(handle);
  return dc ? dc->bkColour : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode) {
  Dc* dc = FindDc(handle);
  // Only TRANSPARENT and OPAQUE are stored; any other mode returns 0 and leaves the DC as it was.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

int GetBkMode(HDC handle) {
  Dc* dc = FindDc(handle);
  return dc ? dc->bkMode : 0;
}

int SetMapMode(HDC handle, int mode) {
  Dc* dc = FindDc(handle);
  // Only MM_TEXT is accepted; any other mode returns 0 and changes nothing.
  if (!dc || mode != MM_TEXT) return 0;
  int previous = dc->mapMode;
  dc->mapMode = mode;
  return previous;
}

int GetMapMode(HDC handle) {
  Dc* dc = FindDc(handle);
  return dc ? dc->mapMode : 0;
}
