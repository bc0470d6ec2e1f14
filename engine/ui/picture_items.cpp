/*
 * Shows still pictures as items in two ways. CJpegItem reads a JPEG through the video file access
 * into a 2D texture in the display's colour format, decoding straight into it for 32-bit BGRA and
 * converting a 24-bit decode otherwise. Its three Create forms place the picture at its own size,
 * scaled to a pixel size, or as a window onto the picture from a source origin, and each OnPaint
 * clips that place to the target and draws a textured quad. PreRefresh and Refresh come in pairs
 * around a display rebuild: the first remembers the place and releases, and the second creates
 * again from the kept name, file and size. CTgaItem reads a TGA through the file manager, falling
 * back to a checkerboard, and each paint blits it onto its target surface with a colour key,
 * through a copy in the target's format when the formats differ.
 */
#include "engine/ui/picture_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/log.h"
#include "engine/base/object.h"
#include "engine/files/file_manager.h"
#include "engine/render/convert.h"
#include "engine/render/display.h"
#include "engine/render/draw.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/resources.h"
#include "engine/render/surface_copy.h"
#include "engine/render/texture_stage.h"
#include "engine/render/tga.h"
#include "engine/ui/ui_host.h"
#include "engine/video/convert.h"
#include "engine/video/jpeg_reader.h"
#include "engine/video/video_files.h"
#include "engine/world/world_host.h"

namespace {

constexpr int32_t kAddressClamp = 2;
constexpr int32_t kFilterPoint = 1;
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kOpSelectArg1 = 1;

float ScreenWidth() { return float(GetWorldHost()->GetScreenWidth()); }
float ScreenHeight() { return float(GetWorldHost()->GetScreenHeight()); }

// A displayed size in whole pixels: a size below 1 (or not a number) shows
// nothing, one past the 32-bit range stops at its end.
uint32_t DisplayedPixels(float size) {
  // The negated test catches NaN too: 0.5 gives 0 and 640.7 gives 640.
  if (!(size >= 1.0f)) return 0;
  // 4294967296 is 2 to the 32nd, the first value a uint32_t cannot hold.
  return size >= 4294967296.0f ? UINT32_MAX : uint32_t(size);
}

// The picture's 24-bit pixels into the texture's format: dithered for the
// 16-bit formats, by the row converters when the rows suit their step, by
// the general conversion otherwise.
void ConvertPicture(CMemorySurface& decoded, CMemorySurface& converted) {
  // The green mask's bit count tells the targets apart: 5 and 6 are the two 16-bit layouts, 8 the
  // 32-bit one.
  const uint32_t greenBits = CountMaskBits(converted.format.GetMask(1));
  const int32_t w = decoded.width, h = decoded.height;
  // The fast row converters run only when both surfaces' pitches equal the width.
  const bool rows = decoded.pitch == w && converted.pitch == w;
  Halvane::CSurfaceLock from(decoded, Halvane::CSurface::kLockRead);
  Halvane::CSurfaceLock to(converted, Halvane::CSurface::kLockWrite);
  // The X4 ditherer also needs a width divisible by 4; the other two need one divisible by 2.
  if (greenBits == 5 && rows && w % 4 == 0 && converted.format.GetBitsPerPixel() == 16)
    ConvertRgb24ToRgb16DitherX4(decoded.data, converted.data, w, h, converted.pitch);
  else if (greenBits == 6 && rows && w % 2 == 0 && converted.format.GetBitsPerPixel() == 16)
    ConvertRgb24ToRgb16Dither(decoded.data, converted.data, w, h, converted.pitch);
  else if (greenBits == 8 && rows && w % 2 == 0 && converted.format.GetBitsPerPixel() == 32)
    ConvertRgb24ToRgb32(decoded.data, converted.data, w, h, converted.pitch);
  else if (greenBits == 5 || greenBits == 6 || greenBits == 8)
    ConvertPixels(converted, decoded, nullptr, false, 0);
}

// 32-bit words of blue, green, red and alpha (or an unused byte), the
// layout the picture decoder writes itself.
bool IsBgra32(CPixelFormat format) {
  return format.GetBitsPerPixel() == 32 && format.GetMask(0) == 0x00FF0000u && format.GetMask(1) == 0x0000FF00u &&
         format.GetMask(2) == 0x000000FFu;
}

// Decodes the picture into a 32-bit surface of its size, as a 24-bit decode
// converted to opaque words gives it: the rows a failed decode leaves
// unwritten are opaque black, the failure logged as "Jpg %d".
void DecodeBgra32(CJpegReader& reader, Halvane::CSurface& surface) {
  // The view is cut to the smaller of the surface and the picture in each direction.
  CSurfaceView view = ViewOf(&surface);
  view.width = std::min(view.width, reader.GetWidth());
  view.height = std::min(view.height, reader.GetHeight());
  int32_t rows = 0;
  // rows receives how many rows the decoder wrote; a result other than OK is only logged.
  const int32_t result = reader.DecodeQuietly32(view, &rows);
  if (result != JPEGLIB_OK) LogMessage("Jpg %d\n", result);
  // Rows from the first unwritten one, never below 0, down to the view's bottom are filled; when
  // rows reaches the view's height nothing is filled.
  for (int32_t y = std::max(rows, 0); y < view.height; ++y)
    std::fill_n(reinterpret_cast<uint32_t*>(surface.Row(y)), size_t(view.width), 0xFF000000u);
}

uint32_t ReadPixel(const uint8_t* at, uint32_t bytes) {
  uint32_t v = 0;
  // Three bytes are put together low byte first; other sizes copy into the low end of v, and only
  // 4 bytes are read for anything larger.
  if (bytes == 3)
    v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
  else
    std::memcpy(&v, at, bytes <= 4 ? bytes : 4);  // little-endian: the low bytes
  return v;
}

void WritePixel(uint8_t* at, uint32_t bytes, uint32_t v) {
  // Mirrors ReadPixel: three bytes written low first, otherwise at most 4 bytes copied.
  if (bytes == 3) {
    at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16);
  } else {
    std::memcpy(at, &v, bytes <= 4 ? bytes : 4);
  }
}

// Red, green and blue bits together, with alpha left out.
uint32_t ColourMask(CPixelFormat format) { return format.GetMask(0) | format.GetMask(1) | format.GetMask(2); }

// Finishes a converted copy of a keyed picture: the picture's pixels of the
// key colour take the key's exact value in the copy's format, and any other
// pixel that the conversion happened to give that value has its lowest blue
// bit flipped, so a keyed copy leaves out exactly the key colour's pixels.
void CopyKeyPixels(Halvane::CSurface& copy, Halvane::CSurface& picture, uint32_t colour) {
  const uint32_t pictureMask = ColourMask(picture.format);
  // The key is compared on colour bits only, so a picture pixel's alpha does not stop it matching.
  const uint32_t pictureKey = ColorToPixel(picture.format, colour) & pictureMask;
  const uint32_t copyKey = ColorToPixel(copy.format, colour);
  const uint32_t blue = copy.format.GetMask(2);
  // nudge is the lowest set bit of the blue mask: for 0x001F, ~0x001F + 1 is 0xFFFFFFE1 and the
  // AND leaves 0x0001. A zero blue mask gives 0, which writes back the same value.
  const uint32_t nudge = blue & (~blue + 1);
  const uint32_t from = picture.BytesPerPixel(), to = copy.BytesPerPixel();
  // A format of zero bytes per pixel leaves the copy untouched.
  if (from == 0 || to == 0) return;
  Halvane::CSurfaceLock read(picture, Halvane::CSurface::kLockRead);
  Halvane::CSurfaceLock write(copy, Halvane::CSurface::kLockWrite);
  if (!picture.data || !copy.data) return;
  // Only the area both surfaces share is visited.
  const int32_t w = std::min(picture.width, copy.width), h = std::min(picture.height, copy.height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* out = copy.PixelAddress(x, y);
      if ((ReadPixel(picture.PixelAddress(x, y), from) & pictureMask) == pictureKey)
        WritePixel(out, to, copyKey);
      else if (const uint32_t v = ReadPixel(out, to); v == copyKey)
        WritePixel(out, to, v ^ nudge);
    }
}

}  // namespace

// ---- CJpegItem ---------------------------------------------------------------

CJpegItem::CJpegItem() : CItem(kItemJpeg) {}

CJpegItem::~CJpegItem() {
  // Qualified with its class, so this class's Release runs without virtual dispatch.
  CJpegItem::Release();
  ReleaseReference(m_texture);
}

void CJpegItem::Release() {
  // The item holds one reference to the texture, given back here before the pointer is cleared.
  ReleaseReference(m_texture);
  m_texture = nullptr;
  CItem::Release();
}

bool CJpegItem::LoadPicture() {
  // No file name, no display settings or a failed open return false before the texture is touched.
  if (m_fileName.empty()) return false;
  const CDisplaySettings* settings = CDisplay::GetSettings();
  if (!settings) return false;
  CVideoFileAccess* files = GetVideoFileAccess();
  int32_t handle = 0;
  if (!files->Open(&handle, m_fileName.c_str(), "rb")) return false;
  CJpegReader reader(handle);
  reader.ReadHeader();
  const int32_t w = reader.GetWidth(), h = reader.GetHeight();
  // A header without a positive size closes the file and keeps any earlier texture.
  if (w <= 0 || h <= 0) {
    files->Close(handle);
    return false;
  }
  // The picture's size is stored before the texture exists, so it stays set even when creation
  // fails.
  m_pictureWidth = uint32_t(w);
  m_pictureHeight = uint32_t(h);
  const CPixelFormat format(settings->colorFormat);
  // The new texture is referenced before the old one is released; m_texture then holds the new
  // one, or null when creation failed.
  C2DTexture* texture = AddReference(CDisplay::Create2DTexture(uint32_t(w), uint32_t(h), format, 1, 0, nullptr));
  ReleaseReference(m_texture);
  m_texture = texture;
  if (!m_texture) {
    files->Close(handle);
    return false;
  }
  // In a texture of 32-bit blue, green, red and alpha words the picture is
  // decoded straight into the texture's pixels; any other format takes a
  // 24-bit decode and its conversion.
  if (!IsBgra32(format) || !m_texture->WriteLevel(0, [&](Halvane::CSurface& level) { DecodeBgra32(reader, level); })) {
    // The lock is scoped so that it ends before ConvertPicture locks the same surface for reading.
    CMemorySurface decoded(w, h, CPixelFormat::R8G8B8);
    {
      Halvane::CSurfaceLock lock(decoded, Halvane::CSurface::kLockWrite);
      reader.Decode(&decoded);
    }
    CMemorySurface converted(w, h, format);
    ConvertPicture(decoded, converted);
    // Level 0 of the texture takes the converted pixels.
    m_texture->Upload(0, converted);
  }
  files->Close(handle);
  return true;
}

bool CJpegItem::StartCreate(int32_t form, const char* file) {
  m_form = form;
  // The kept name is capped at 511 characters.
  m_fileName = std::string(file ? file : "").substr(0, 511);
  // Stays false until Finish succeeds, and ComputeQuad draws nothing meanwhile.
  m_created = false;
  if (LoadPicture()) return true;
  LogMessage(form == kWindow ? "Erreur( CJpegItem \\ Create ) : Erreur lecture image jpg!\n"
                             : "Erreur( CJpegItem \\ Create ) : Erreur lecture image jpg !\n");
  return false;
}

bool CJpegItem::Finish(const char* name, float x, float y, float width, float height) {
  if (!CItem::Init(name, x, y, width, height)) {
    LogMessage("Erreur( CJpegItem \\ Create ) : Erreur appel createur class de base !\n");
    return false;
  }
  m_created = true;
  return true;
}

bool CJpegItem::Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y) {
  // Natural form: x and y are screen fractions, and the item's size is the picture's pixel size
  // over the screen's. It counts as full screen only at 0,0 with a picture exactly the screen's
  // size, say 800 by 600 on an 800 by 600 screen.
  if (!StartCreate(kNatural, file)) return false;
  m_displayedWidth = m_pictureWidth;
  m_displayedHeight = m_pictureHeight;
  m_sourceX = m_sourceY = 0.0f;
  const float sw = ScreenWidth(), sh = ScreenHeight();
  m_fullScreen = x == 0.0f && y == 0.0f && float(m_pictureWidth) == sw && float(m_pictureHeight) == sh;
  if (!Finish(name, x, y, float(m_pictureWidth) / sw, float(m_pictureHeight) / sh)) return false;
  // A null target keeps whatever m_surface held; the surface bounds clipping in ComputeQuad.
  if (target) m_surface = target;
  return true;
}

bool CJpegItem::Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y, float width,
                       float height) {
  // Scaled form: position and size are in pixels and are divided by the screen here, so x 100 on
  // an 800-pixel screen stores 0.125.
  if (!StartCreate(kScaled, file)) return false;
  m_displayedWidth = DisplayedPixels(width);
  m_displayedHeight = DisplayedPixels(height);
  m_sourceX = m_sourceY = 0.0f;
  const float sw = ScreenWidth(), sh = ScreenHeight();
  m_fullScreen = x == 0.0f && y == 0.0f && width == sw && height == sh;
  if (!Finish(name, x / sw, y / sh, width / sw, height / sh)) return false;
  if (target) m_surface = target;
  return true;
}

bool CJpegItem::Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y, float width,
                       float height, float sourceX, float sourceY) {
  // Window form: x and y are screen fractions, width and height are pixels, and the source origin
  // is clamped into the picture before use.
  if (!StartCreate(kWindow, file)) return false;
  SetSourceOrigin(sourceX, sourceY);
  m_displayedWidth = DisplayedPixels(width);
  m_displayedHeight = DisplayedPixels(height);
  const float sw = ScreenWidth(), sh = ScreenHeight();
  m_fullScreen = x == 0.0f && y == 0.0f && width == sw && height == sh;
  if (!Finish(name, x, y, width / sw, height / sh)) return false;
  if (target) m_surface = target;
  return true;
}

void CJpegItem::SetSourceOrigin(float x, float y) {
  const float lastColumn = float(m_pictureWidth) - 1.0f, lastRow = float(m_pictureHeight) - 1.0f;
  // Clamped from 0 to the last column or row: on a 640-pixel-wide picture, -5 gives 0 and 700
  // gives 639.
  m_sourceX = x < 0.0f ? 0.0f : (x > lastColumn ? lastColumn : x);
  m_sourceY = y < 0.0f ? 0.0f : (y > lastRow ? lastRow : y);
}

bool CJpegItem::ComputeQuad(Quad& quad) const {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  // False means nothing to draw: hidden, not created, no texture or settings, or an empty picture.
  if (!m_visible || !m_created || !m_texture || !settings || m_pictureWidth == 0 || m_pictureHeight == 0) return false;
  const float pw = float(m_pictureWidth), ph = float(m_pictureHeight);
  if (m_fullScreen) {
    const float width = float(settings->width), height = float(settings->height);
    // Full screen covers the display settings' size, with texture coordinates shifted by half a
    // pixel across the whole picture.
    quad = {0.0f, 0.0f, width, height, 0.5f / width, 0.5f / height, 1.0f + 0.5f / width, 1.0f + 0.5f / height};
    return true;
  }
  const Halvane::CSurface* target = m_surface;
  // The target's size bounds the clipping, or the screen's when there is no target, while X and Y
  // always come from the screen size.
  const float tw = target ? float(target->width) : ScreenWidth();
  const float th = target ? float(target->height) : ScreenHeight();
  const float X = ScreenWidth() * m_x, Y = ScreenHeight() * m_y;
  const float dw = float(m_displayedWidth), dh = float(m_displayedHeight);
  // The last column and row inside the displayed size (the quad's far edge
  // is one past them).
  float left = std::trunc(X), top = std::trunc(Y), right = std::trunc(X + dw) - 1, bottom = std::trunc(Y + dh) - 1;
  // An item wholly outside the target draws nothing; X 100 and dw 200, for example, give columns
  // 100 to 299, which an 800-wide target keeps whole.
  if (top > th - 1 || bottom < 0 || right < 0 || left > tw - 1) return false;
  left = std::max(left, 0.0f);
  top = std::max(top, 0.0f);
  right = std::min(right, tw - 1);
  bottom = std::min(bottom, th - 1);
  // The clip flags test the unrounded position against the target.
  const bool clipLeft = (X < 0), clipTop = (Y < 0);
  const bool clipRight = (X + dw > tw), clipBottom = (Y + dh > th);
  const float vw = right - left + 1, vh = bottom - top + 1;
  // a and b are how far the item reaches past the target's left and top, 0 when it does not.
  const float a = std::max(-X, 0.0f), b = std::max(-Y, 0.0f);
  float sl = 0, st = 0, sr = 0, sb = 0;
  // Natural form: the whole picture, with its far edge at pw; a clipped side moves by the pixels
  // cut off, so X -30 starts the source at column 30 while left becomes 0.
  if (m_form == kNatural) {
    sr = pw;
    sb = ph;
    if (clipLeft) sl = std::trunc(-X);
    if (clipRight) sr = std::trunc(a) + vw - 1;
    if (clipTop) st = std::trunc(-Y);
    if (clipBottom) sb = std::trunc(b) + vh - 1;
  } else if (m_form == kScaled) {
    // Scaled form: sx is picture pixels per displayed pixel, so a 400-pixel picture shown 800 wide
    // gives 0.5, and X -100 starts the source at floor(50) = 50.
    const float sx = dw > 0 ? pw / dw : 0.0f, sy = dh > 0 ? ph / dh : 0.0f;
    sr = pw - 1;
    sb = ph - 1;
    if (clipLeft) sl = std::floor(-X * sx);
    if (clipRight) sr = std::floor((vw + a - 1) * sx);
    if (clipTop) st = std::floor(-Y * sy);
    if (clipBottom) sb = std::floor((vh + b - 1) * sy);
  } else {
    // Window form: the source starts at the origin and runs dw past it, capped at the last column,
    // so ox 50, dw 200 and pw 640 give columns 50 to 250.
    const float ox = m_sourceX, oy = m_sourceY;
    sl = std::trunc(ox);
    st = std::trunc(oy);
    sr = std::trunc(std::min(pw - 1, dw + ox));
    sb = std::trunc(std::min(ph - 1, dh + oy));
    if (clipLeft) sl = std::trunc(std::max(ox - X, 0.0f));
    if (clipTop) st = std::trunc(std::max(oy - Y, 0.0f));
    if (clipRight) sr = a + vw + ox < pw - 1 ? std::trunc(a + vw + ox) : pw - 1;
    if (clipBottom) sb = b + vh + oy < ph - 1 ? std::trunc(b + vh + oy) : ph - 1;
  }
  // The quad's far edges are one past the last pixel, and each source edge maps to the centre of
  // its pixel, (s + 0.5) / p.
  quad = {left, top, right + 1, bottom + 1, (sl + 0.5f) / pw, (st + 0.5f) / ph, (sr + 0.5f) / pw, (sb + 0.5f) / ph};
  return true;
}

void CJpegItem::OnPaint() {
  Quad q;
  if (!ComputeQuad(q)) return;
  const CDisplaySettings* settings = CDisplay::GetSettings();
  PushRenderState(false);
  SetCullMode(0);
  SetColorOverride(true);
  SetScreenSpaceMatrices(float(settings->width), float(settings->height));
  SetFillMode(2);
  SetTextureAddress(0, kAddressClamp, kAddressClamp, kAddressClamp);
  // Point filtering keeps each picture pixel unmixed with its neighbours.
  SetTextureFilter(0, kFilterPoint, kFilterPoint, kFilterPoint);
  // With blending off, the picture covers whatever lies below it.
  SetBlend(false);
  // Colour and alpha select the texture alone.
  SetTextureCombine(0, kArgTexture, kOpSelectArg1, kArgCurrent, kArgTexture, kOpSelectArg1, kArgCurrent);
  SetTexture(0, m_texture);
  ::Begin(kPrimitiveTriangleFan);
  TexCoord(0, q.u0, q.v0);
  Vertex(q.left, q.top, 0.0f);
  TexCoord(0, q.u1, q.v0);
  Vertex(q.right, q.top, 0.0f);
  TexCoord(0, q.u1, q.v1);
  Vertex(q.right, q.bottom, 0.0f);
  TexCoord(0, q.u0, q.v1);
  Vertex(q.left, q.bottom, 0.0f);
  End();
  SetTexture(0, nullptr);
  PopRenderState();
}

int32_t CJpegItem::Update(int32_t ms) {
  // Only an enabled item with user data and a script handle other than -1 reacts to the mouse.
  if (!m_userData || m_scriptHandle == -1 || !m_enabled) return ms;
  CWorldHost* host = GetWorldHost();
  const float sw = ScreenWidth(), sh = ScreenHeight();
  // The size is refreshed from the displayed pixels so that IsInside tests the shown area.
  m_width = float(m_displayedWidth) / sw;
  m_height = float(m_displayedHeight) / sh;
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  if (CItem::IsInside(float(mx) / sw, float(my) / sh)) {
    // Focus is posted on the update that sets m_focused; this method never clears it.
    if (!m_focused) {
      m_focused = true;
      PostNotify("Focus", m_userData, 1);
    }
    // Clic goes out on every update in which the first button is down over the item.
    if (host->IsButtonDown(0, false)) PostNotify("Clic", m_userData, 0);
  }
  return ms;
}

void CJpegItem::PreRefresh() {
  // More than one holder may reach the item during one rebuild (the core's
  // run-time items and an interface's inventory): the first call remembers
  // the place, before the release clears it.
  if (!m_awaitingRefresh) {
    m_rememberedX = m_x * ScreenWidth();
    m_rememberedY = m_y * ScreenHeight();
    m_awaitingRefresh = true;
  }
  // Release drops the texture, and the place kept above is what Refresh uses.
  Release();
}

void CJpegItem::Refresh() {
  m_awaitingRefresh = false;
  // Name and file are copied because Create rewrites the members they come from.
  const std::string name = m_name, file = m_fileName;
  // The recreated item bounds its clipping by the world host's screen surface.
  Halvane::CSurface* target = GetWorldHost()->GetScreenSurface();
  const float sw = ScreenWidth(), sh = ScreenHeight();
  const float width = float(m_displayedWidth), height = float(m_displayedHeight);
  // The scaled form takes pixel positions; the other two forms take the remembered pixels turned
  // back into screen fractions.
  if (m_form == kScaled)
    Create(name.c_str(), file.c_str(), target, m_rememberedX, m_rememberedY, width, height);
  else if (m_form == kWindow)
    Create(name.c_str(), file.c_str(), target, m_rememberedX / sw, m_rememberedY / sh, width, height, m_sourceX,
           m_sourceY);
  else
    Create(name.c_str(), file.c_str(), target, m_rememberedX / sw, m_rememberedY / sh);
}

// ---- CTgaItem ----------------------------------------------------------------

CTgaItem::CTgaItem() : CItem(kItemTga) {}

CTgaItem::~CTgaItem() { CTgaItem::Release(); }

// Always returns true: a missing or unreadable file still yields the checkerboard.
bool CTgaItem::Load(const char* file) {
  const std::string name = file ? file : "";
  CFileManager* files = GetWorldHost()->GetFileManager();
  // No stream is opened for an empty name or when the world host has no file manager.
  std::istream* stream =
      !name.empty() && files ? files->OpenStream(name.c_str(), std::ios::in | std::ios::binary) : nullptr;
  // The earlier picture and its draw copy go first, so a failed load never leaves the old picture
  // behind.
  DropDrawCopy();
  m_picture.ReleaseDeviceObjects();
  CMemorySurface pixels;
  bool read = false, mapped = false;
  if (stream) {
    std::printf("Loading : %s\n", name.c_str());
    std::fflush(stdout);
    // The header tells the kind of picture: a colour-mapped one keeps one
    // bit of alpha in a texture, a true-colour one becomes a 16-bit device
    // surface.
    const std::streampos start = stream->tellg();
    TgaHeader header;
    mapped = ReadTgaHeader(*stream, header) && header.IsColorMapped();
    // clear() resets any failure the header read set, and the seek returns to the start, so
    // LoadTga reads the whole file.
    stream->clear();
    stream->seekg(start);
    // Colour-mapped pictures load as A1R5G5B5, all others as R5G6B5.
    read = LoadTga(*stream, pixels, CPixelFormat(mapped ? CPixelFormat::A1R5G5B5 : CPixelFormat::R5G6B5));
    files->CloseStream(stream);
  } else {
    std::printf("Missing : %s\n", name.c_str());
    std::fflush(stdout);
  }
  if (read) {
    // Only a colour-mapped picture becomes a texture; flags of 0 give a device surface.
    m_picture.Create(pixels.width, pixels.height, pixels.format,
                     mapped ? uint32_t{Halvane::CDirectDrawSurface::kCreateTexture} : 0u);
  } else {
    // A missing or unreadable picture shows as a checkerboard.
    pixels.Create(32, 32, CPixelFormat::R8G8B8);
    // A 32 by 32 R8G8B8 checkerboard takes the picture's place, made a texture.
    DrawCheckerboard(pixels, 2);
    m_picture.Create(32, 32, CPixelFormat::R8G8B8, Halvane::CDirectDrawSurface::kCreateTexture);
  }
  // Both paths fill m_picture from the loaded or drawn pixels.
  ConvertSurface(m_picture, pixels);
  return true;
}

void CTgaItem::DropDrawCopy() {
  m_drawCopy.ReleaseDeviceObjects();
  // An empty format marks the copy as absent, so the next DrawSource rebuilds it.
  m_drawCopyFormat = CPixelFormat();
}

Halvane::CDirectDrawSurface& CTgaItem::DrawSource() {
  // The picture is copied with its key left out only by the software copy
  // between two textures or surfaces of one format, which compares whole
  // pixels; a picture of another format, on a device surface or with alpha
  // bits (which the key's pixel value never has) is drawn from a texture
  // copy in the target's format, made once.
  const CPixelFormat target = m_target->format;
  if (m_picture.format == target && m_picture.GetTexture() && target.GetMask(3) == 0) return m_picture;
  // A copy made earlier for this format is reused.
  if (m_drawCopyFormat == target && m_drawCopy.GetTexture()) return m_drawCopy;
  DropDrawCopy();
  m_drawCopy.Create(m_picture.width, m_picture.height, target, Halvane::CDirectDrawSurface::kCreateTexture);
  // When the copy cannot be made, the picture is drawn as it is; no format is recorded, so the
  // next paint tries again.
  if (!m_drawCopy.GetTexture()) return m_picture;
  ConvertSurface(m_drawCopy, m_picture);
  // The key pixels are settled after the conversion, which may move other colours onto the key.
  CopyKeyPixels(m_drawCopy, m_picture, uint32_t(m_colour));
  m_drawCopyFormat = target;
  return m_drawCopy;
}

void CTgaItem::Release() {
  DropDrawCopy();
  m_picture.ReleaseDeviceObjects();
  // With m_loaded false, OnPaint draws nothing until Create succeeds.
  m_loaded = false;
  CItem::Release();
}

bool CTgaItem::Create(const char* name, const char* file, Halvane::CDirectDrawSurface* target, float x, float y,
                      const CColor32& colour) {
  // Colour and target are stored before Load, so DrawSource later converts for this target and
  // key.
  m_colour = colour;
  m_target = target;
  if (!Load(file)) return false;
  // The item's size is the picture's pixel size over the screen's, or the checkerboard's 32 by 32
  // when the load failed.
  const bool made =
      CItem::Init(name, x, y, float(m_picture.width) / ScreenWidth(), float(m_picture.height) / ScreenHeight());
  if (target) m_surface = target;
  m_loaded = made;
  return made;
}

void CTgaItem::OnPaint() {
  if (!m_visible || !m_loaded || !m_target) return;
  const float sw = ScreenWidth(), sh = ScreenHeight();
  // The position rounds to the nearest pixel and the edges are inclusive: m_x 0.25 on 800 pixels
  // gives left 200, and a 64-pixel-wide picture gives right 263.
  const int32_t left = int32_t(std::trunc(sw * m_x + 0.5f)), top = int32_t(std::trunc(sh * m_y + 0.5f));
  const int32_t right = left + m_picture.width - 1, bottom = top + m_picture.height - 1;
  // Only a picture wholly outside the target is skipped; a partial overlap goes to the blit whole.
  if (top > m_target->height - 1 || bottom < 0 || right < 0 || left > m_target->width - 1) return;
  const uint32_t key = uint32_t(m_colour);
  // The whole picture goes to its place, with m_colour as the key.
  BlitSurfaceRect(*m_target, CRectangle(top, bottom, right, left), DrawSource(),
                  CRectangle(0, m_picture.height - 1, m_picture.width - 1, 0), key);
}
