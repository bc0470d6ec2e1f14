/*
 * Lays out, measures and paints text with GDI fonts on surfaces, and hands painted text to the
 * host as alpha tiles. CFontManager owns the fonts made by CreateFonts and one layout object,
 * m_text; CreateFonts sets its defaults, and Run sets its text, rectangle and alignment on each
 * call. The measuring calls run the layout without drawing and collect either line zones
 * (CLinkZoneList) or mark boxes. PaintText draws glyphs in the text colour on a contrasting
 * background. PaintTextAt then turns that picture into alpha tiles through CTextMask, in tiles
 * sized by TextTileSize. CreateFonts must succeed, and m_host must be set, before text is run.
 */
#include "engine/ui/font_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/blit.h"
#include "engine/render/pixel_format.h"

namespace {

constexpr uint32_t kLockBits = Halvane::CSurface::kLockDirect | Halvane::CSurface::kLockWrite |
                               Halvane::CSurface::kLockRead;

// Texts are laid out within this many pixels of the screen's corner: a
// place far outside the screen (an item at x = 1e9) is taken as this far,
// so that the layout's sums of positions and sizes stay within 32 bits.
constexpr int64_t kFarPixels = int64_t(1) << 24;

// Example: 1e9 becomes 16777216, and -1e9 becomes -16777216.
int32_t Far(int64_t pixels) { return int32_t(std::clamp(pixels, -kFarPixels, kFarPixels)); }

RECT FarRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{Far(left), Far(top), Far(right), Far(bottom)};
}

// The last address is inclusive, so a pointer at the terminating zero still counts as inside.
bool Within(const char* p, const char* first, const char* last) {
  auto v = reinterpret_cast<uintptr_t>(p);
  return v >= reinterpret_cast<uintptr_t>(first) && v <= reinterpret_cast<uintptr_t>(last);
}

// Counts code-page characters in the first maxBytes bytes and stops early at a zero-length
// character. A multi-byte character that starts before the limit is counted whole.
int32_t CountChars(int32_t codePage, const char* text, size_t maxBytes) {
  int32_t count = 0;
  size_t at = 0;
  while (at < maxBytes) {
    int32_t length = TextCharLength(codePage, text + at);
    if (length == 0) break;
    at += size_t(length);
    ++count;
  }
  return count;
}

// The inverse of CountChars: returns the byte length of the first chars characters, stopping at a
// zero-length one.
size_t BytesOfChars(int32_t codePage, const char* text, int32_t chars) {
  size_t at = 0;
  for (int32_t i = 0; i < chars; ++i) {
    int32_t length = TextCharLength(codePage, text + at);
    if (length == 0) break;
    at += size_t(length);
  }
  return at;
}

}  // namespace

// ---- Link zones -------------------------------------------------------------

bool CLinkZoneList::Add(int32_t left, int32_t top, int32_t width, int32_t height, const char* value) {
  // The rectangle is built from the width and height, with right and bottom exclusive. Adding
  // never fails.
  CLinkZone zone;
  zone.rect = RECT{left, top, left + width, top + height};
  zone.value = value;
  m_zones.push_back(zone);
  return true;
}

bool CLinkZoneList::GetRect(int32_t index, RECT* out) const {
  // Fails on a null output or an index outside 0..count-1, and leaves the output untouched.
  if (!out || index < 0 || index >= GetCount()) return false;
  *out = m_zones[size_t(index)].rect;
  return true;
}

bool CLinkZoneList::GetValue(int32_t index, const char** out) const {
  if (!out || index < 0 || index >= GetCount()) return false;
  *out = m_zones[size_t(index)].value;
  return true;
}

// ---- Tiles ----------------------------------------------------------------------

int32_t TextTileSize(int64_t width, int64_t height) {
  // Takes the tile size from the longer side: up to 15 gives 16, 16..31 gives 32, 32..63 gives 64,
  // 64..127 gives 128, and 128 or more gives 256. Larger text is split into several 256 tiles, so
  // 300 by 20 needs two columns.
  const int64_t m = std::max(width, height);
  if (m <= 15) return 16;
  if (m < 32) return 32;
  if (m < 64) return 64;
  if (m >= 128) return 256;
  return 128;
}

// Only the RGB part of the colour is kept.
CTextMask::CTextMask(CColor32 colour) : m_colour(colour.value & 0xFFFFFF) {
  const int32_t r = (colour.value >> 16) & 0xFF, g = (colour.value >> 8) & 0xFF, b = colour.value & 0xFF;
  const int32_t m = std::max({r, g, b});
  // This is the same threshold PaintText uses (a largest channel below 129), so the mask always
  // assumes the background that was painted.
  const bool dark = m <= 128;
  m_background = dark ? 0xFFFFFF : 0;
  const int32_t scale = dark ? 255 : 192;
  m_shift = 16;                           // red
  // The strongest channel drives the mask. On a tie, green wins over both others and blue wins
  // over red, so red is chosen only when it is strictly largest.
  if (g >= r && g >= b) m_shift = 8;      // green
  else if (b >= r && b >= g) m_shift = 0;  // blue
  const int32_t bg = int32_t(m_background >> m_shift) & 0xFF;
  const int32_t c = int32_t(colour.value >> m_shift) & 0xFF;
  // A pixel that is no blend of the two (another channel's fringe) would
  // leave the byte's range.
  for (int32_t p = 0; p < 256; ++p)
    m_alpha[size_t(p)] = uint32_t(std::clamp((p - bg) * scale / (c - bg), 0, 255)) << 24 | 0xFFFFFF;
}

// Builds a whole 256-entry mask for every pixel it converts.
uint32_t TextAlphaMask(uint32_t pixel, CColor32 colour) { return CTextMask(colour)(pixel); }

// ---- Font manager -----------------------------------------------------------------

CFontManager::CFontManager() { m_text.font.keepRenderers = true; }

CFontManager::~CFontManager() { DeleteFonts(); }

void CFontManager::DeleteFonts() {
  // A new font may get the handle of a deleted one: the layout must not keep
  // the old font's widths for it.
  m_text.font.selectedFont = nullptr;
  // The renderers cached by the layout refer to the old fonts, so they are dropped along with
  // them.
  m_text.font.glyphRenderer.reset();
  m_text.font.ForgetRenderers();
  for (HFONT font : m_fonts)
    if (font) DeleteObject(font);
  m_fonts.clear();
}

bool CFontManager::CreateFonts(uint32_t count, const CFontTableEntry* table, int32_t charSet) {
  if (!m_text.CheckVersion(ZORLTD_VERSION)) return false;
  m_text.marginLeft = m_text.marginRight = m_text.marginTop = m_text.marginBottom = 0;
  m_text.horizontalAlignment = 4;
  m_text.verticalAlignment = 0;
  m_text.lineSpacing = 100;
  m_text.leading = 1;
  m_text.breakLongWords = 1;
  m_text.font.newLineMode = 2;
  m_text.transparent = 1;
  DeleteFonts();
  m_charSet = charSet;
  // Fonts are indexed by a byte, so only count modulo 256 is used: a count of 300 makes 44 fonts.
  m_fontCount = uint8_t(count % 256);
  m_fonts.assign(m_fontCount, nullptr);
  // The slots are reset before this check, so a null table leaves no fonts.
  if (m_fontCount > 0 && !table) return false;
  CTextFont& font = m_text.font;
  for (uint32_t i = 0; i < m_fontCount; ++i) {
    const CFontTableEntry& entry = table[i];
    font.faceName = entry.face ? entry.face : "";
    font.height = entry.height;
    font.width = 0;
    font.escapement = 0;
    font.orientation = 0;
    font.weight = entry.weight;
    font.italic = entry.italic;
    font.underline = entry.underline;
    font.strikeOut = entry.strikeOut;
    font.charSet = charSet;
    font.outPrecision = 0;
    font.clipPrecision = 0;
    font.quality = ANTIALIASED_QUALITY;
    font.pitchAndFamily = VARIABLE_PITCH;
    HFONT created = font.BuildFont();
    // A failure part way keeps the fonts already made, and the later slots stay null, so GetFont
    // returns null for them.
    if (!created) return false;
    m_fonts[i] = created;
  }
  return true;
}

void CFontManager::PrefetchFonts(uint32_t count, const CFontTableEntry* table, int32_t charSet) {
  if (!table) return;
  std::vector<gdi::FaceRequest> faces;
  for (uint32_t i = 0; i < count % 256; ++i)
    faces.push_back({table[i].face ? table[i].face : "", table[i].weight, table[i].italic != 0, DWORD(charSet)});
  gdi::PrefetchFaces(std::move(faces));
}

HFONT CFontManager::GetFont(uint32_t index) const { return index < m_fontCount ? m_fonts[index] : nullptr; }

bool CFontManager::Run(Halvane::CSurface* surface, const char* text, uint8_t font, bool measuring,
                       bool surfaceLocked, const RECT& rect, int32_t horizontalAlignment,
                       int32_t verticalAlignment, CTextZoneSink* zones, CTextMarkCollector* marks) {
  if (!m_host || !m_fonts[font]) return false;
  Halvane::CSurface* target = surface;
  // Measuring on the screen surface is moved to the work surface, so no DC of the screen is ever
  // taken to measure.
  if (measuring && surface && surface == m_host->GetScreenSurface()) target = m_host->GetWorkSurface();
  // With no surface at all there is nothing to lay out, and this counts as success.
  if (!target) return true;

  if (surfaceLocked) {
    // The lock bits are cleared and the surface unlocked so that a DC can be taken; they are set
    // again after the run.
    target->flags &= ~kLockBits;
    m_host->UnlockSurface(*target);
  }
  bool ok = true;
  HDC dc = m_host->GetSurfaceDC(*target);
  if (dc) {
    HGDIOBJ previous = m_text.font.SelectFont(dc, m_fonts[font]);
    if (measuring) {
      m_text.font.newLineMode = 2;
      // Measuring turns drawing off; the layout still fills the zones or marks, and drawing is
      // turned back on after SetDC.
      m_text.draw = 0;
    }
    // Start at a recorded line only when it lies inside this text: a zone
    // list left from another text must not send the layout elsewhere.
    const char* start = text;
    const size_t length = std::strlen(text);
    const char* value = nullptr;
    if (firstLine > 0 && zoneList && firstLine < zoneList->GetCount() && zoneList->GetValue(firstLine, &value) &&
        value && Within(value, text, text + length))
      start = value;
    m_text.text = start;
    // The length is clamped because the layout holds it in 32 bits.
    m_text.textLength = int32_t(std::min<size_t>(std::strlen(start), INT32_MAX));
    m_text.rect = FarRect(rect.left, rect.top, rect.right, rect.bottom);
    m_text.horizontalAlignment = horizontalAlignment;
    m_text.verticalAlignment = verticalAlignment;
    ok = m_text.SetDC(dc, zones, marks);
    if (measuring) m_text.draw = 1;
    if (previous) SelectObject(dc, previous);
    // The DC is released just below, so the layout must not keep it.
    m_text.dc = nullptr;
    m_host->ReleaseSurfaceDC(*target, dc);
  }
  if (surfaceLocked) {
    m_host->LockSurface(*target);
    // Only the write bit is set again, not the read and direct bits cleared above.
    target->flags |= Halvane::CSurface::kLockWrite;
  }
  return ok;
}

bool CFontManager::MeasureText(int32_t box[4], Halvane::CSurface* surface, const char* text, uint8_t font,
                               int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked) {
  if (!box || !Accepts(font, text) || !m_host) return false;
  const int32_t codePage = TextCodePage(uint32_t(m_charSet));
  CTextMarkCollector marks(codePage);
  if (!marks.AddMark(text, CountChars(codePage, text, std::strlen(text)), 0)) return false;
  const int32_t screenWidth = m_host->GetScreenWidth(), screenHeight = m_host->GetScreenHeight();
  // The box holds x, y, width and height on entry and x, y, width and height of the text on
  // return. A width of -1, or one wider than the screen, runs the layout to the screen's right
  // edge, and the height works the same way.
  for (int k = 0; k < 4; ++k) box[k] = Far(box[k]);
  const int64_t x = box[0], y = box[1], width = box[2], height = box[3];
  const RECT rect = FarRect(x, y, width == -1 || width > screenWidth ? screenWidth : x + width,
                            height == -1 || height > screenHeight ? screenHeight : y + height);
  if (!Run(surface, text, font, true, surfaceLocked, rect, horizontalAlignment, verticalAlignment, nullptr, &marks))
    return false;
  // Each field takes a box's edge while it is -1; otherwise it keeps the smaller (left, top) or
  // larger (right, bottom) of itself and the edge.
  auto fold = [](int32_t& field, int32_t value, bool smaller) {
    if (field == -1)
      field = value;
    else
      field = smaller ? std::min(field, value) : std::max(field, value);
  };
  for (const CTextMarkBox* b = marks.FirstBox(); b; b = marks.NextBox()) {
    fold(box[0], b->rect.left, true);
    fold(box[1], b->rect.top, true);
    fold(box[2], b->rect.right, false);
    fold(box[3], b->rect.bottom, false);
  }
  // The edges are inclusive, so a left of 10 and a right of 49 give a width of 40.
  box[3] = box[3] + 1 - box[1];
  box[2] = box[2] - box[0] + 1;
  return true;
}

int32_t CFontManager::GetTextHeight(int32_t width, Halvane::CSurface* surface, const char* text, uint8_t font,
                                    int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked,
                                    CLinkZoneList* zones) {
  if (!Accepts(font, text)) return 0;
  CLinkZoneList local;
  CLinkZoneList* out = zones ? zones : &local;
  // The height 0xFFFFFF stops the layout from cutting lines off, so every line is recorded.
  if (!Run(surface, text, font, true, surfaceLocked, RECT{0, 0, width, 0xFFFFFF}, horizontalAlignment,
           verticalAlignment, out, nullptr))
    return 0;
  lineCount = out->GetCount();
  RECT first{}, last{};
  // Returns 0 when no line was laid out; otherwise returns the distance from the first line's top
  // to the last line's bottom.
  if (!out->GetRect(0, &first) || !out->GetRect(out->GetCount() - 1, &last)) return 0;
  return last.bottom - first.top;
}

void CFontManager::GetTextBounds(CRectangle& result, int32_t width, int32_t height, Halvane::CSurface* surface,
                                 const char* text, uint8_t font, int32_t horizontalAlignment,
                                 int32_t verticalAlignment, bool surfaceLocked, CLinkZoneList* zones) {
  result = CRectangle(0, 0, 0, 0);
  if (!Accepts(font, text)) return;
  CLinkZoneList local;
  CLinkZoneList* out = zones ? zones : &local;
  if (!Run(surface, text, font, true, surfaceLocked, RECT{0, 0, width, height}, horizontalAlignment,
           verticalAlignment, out, nullptr))
    return;
  const int32_t count = out->GetCount();
  lineCount = count;
  if (count == 0) {
    // An empty result has its right edge before its left and its bottom before its top, so it has
    // no pixels.
    result = CRectangle(0, -1, -1, 0);
    return;
  }
  RECT first{}, last{};
  out->GetRect(0, &first);
  out->GetRect(count - 1, &last);
  int32_t left = first.left, right = first.right;
  for (int32_t i = 1; i < count; ++i) {
    RECT r{};
    out->GetRect(i, &r);
    left = std::min(left, r.left);
    right = std::max(right, r.right);
  }
  // The rectangle is given as top, bottom, right, left, with bottom and right made inclusive; the
  // sides are the widest extent over all lines.
  result = CRectangle(first.top, last.bottom - 1, right - 1, left);
}

bool CFontManager::LayoutLinks(const int32_t box[4], Halvane::CSurface* surface, const char* text,
                               std::vector<CLinkRecord>& links, uint8_t font, int32_t horizontalAlignment,
                               int32_t verticalAlignment, bool surfaceLocked) {
  if (!box || !Accepts(font, text)) return false;
  const int32_t codePage = TextCodePage(uint32_t(m_charSet));
  CTextMarkCollector marks(codePage);
  const size_t textBytes = std::strlen(text);
  // Links are checked before any layout, and one bad link fails the whole call with the list
  // unchanged.
  for (const CLinkRecord& link : links) {
    // A link is a range of this text; anything else would be read blindly.
    if (!link.source || !Within(link.source, text, text + textBytes) ||
        size_t(link.source - text) + link.length > textBytes)
      return false;
    // Links side by side (one ending where the next begins) do not overlap.
    if (!marks.AddSeparateMark(link.source, CountChars(codePage, link.source, link.length), link.value))
      return false;
  }
  const RECT rect = FarRect(box[0], box[1], int64_t(box[0]) + box[2], int64_t(box[1]) + box[3]);
  if (!Run(surface, text, font, true, surfaceLocked, rect, horizontalAlignment, verticalAlignment, nullptr, &marks))
    return false;
  // The input links are replaced by one record per laid-out box, so a link that wraps onto two
  // lines comes back as two records.
  links.clear();
  for (const CTextMarkBox* b = marks.FirstBox(); b; b = marks.NextBox()) {
    CLinkRecord record;
    record.value = b->mark->value;
    record.source = b->text;
    const size_t bytes = BytesOfChars(codePage, b->text, b->count);
    record.text.assign(b->text, bytes);
    // Length is capped at 255 to fit its byte, while text holds every byte of the box.
    record.length = uint8_t(std::min<size_t>(bytes, 255));
    record.rect = b->rect;
    links.push_back(std::move(record));
  }
  return true;
}

bool CFontManager::PaintText(Halvane::CSurface* surface, const char* text, uint8_t font, const CColor32* colour,
                             int32_t width, int32_t height, int32_t horizontalAlignment, int32_t verticalAlignment,
                             bool surfaceLocked, const CRectangle* fill) {
  if (!Accepts(font, text) || !surface || !colour) return false;
  const uint32_t r = (colour->value >> 16) & 0xFF, g = (colour->value >> 8) & 0xFF, b = colour->value & 0xFF;
  // Dark text is painted on white, light text on black, so that the tile
  // mask can tell the glyphs' coverage from the background.
  const uint32_t background = std::max({r, g, b}) < 129 ? 0xFFFFFFFF : 0xFF000000;
  // Only the fill rectangle is cleared; by default that is the whole width by height area.
  FillSurfaceRect(*surface, fill ? *fill : CRectangle(0, height - 1, width - 1, 0), background);
  m_text.textColor = RGB(BYTE(r), BYTE(g), BYTE(b));
  m_text.transparent = 1;
  return Run(surface, text, font, false, surfaceLocked, RECT{0, 0, width, height}, horizontalAlignment,
             verticalAlignment, nullptr, nullptr);
}

bool CFontManager::PaintTextAt(Halvane::CSurface* surface, const char* text, uint8_t font, const CColor32* colour,
                               int32_t x, int32_t y, int32_t width, int32_t height, int32_t horizontalAlignment,
                               int32_t verticalAlignment, bool surfaceLocked) {
  if (!Accepts(font, text) || !surface || !colour || !m_host) return false;
  CRectangle box;
  GetTextBounds(box, width, height, surface, text, font, horizontalAlignment, verticalAlignment, surfaceLocked,
                nullptr);
  // The bounds are clipped to the surface; if nothing is left, the call succeeds without drawing.
  CRectangle clipped(std::max(box.top, 0), std::min(box.bottom, surface->height - 1),
                     std::min(box.right, surface->width - 1), std::max(box.left, 0));
  if (clipped.left > clipped.right || clipped.top > clipped.bottom) return true;
  Halvane::CSurface* work = m_host->GetWorkSurface();
  if (!work) return false;
  if (!PaintText(work, text, font, colour, width, height, horizontalAlignment, verticalAlignment, false, &clipped))
    return false;
  // The tiles get an opaque tint, whatever alpha the caller passed.
  const CColor32 opaque(colour->value | 0xFF000000);
  BlitTextTiles(work, clipped, x, y, &opaque);
  return true;
}

void CFontManager::BlitTextTiles(Halvane::CSurface* source, const CRectangle& sourceRect, int32_t x, int32_t y,
                                 const CColor32* colour) {
  if (!source || !colour || !m_host) return;
  x = Far(x);
  y = Far(y);
  const int64_t width = sourceRect.Width(), height = sourceRect.Height();
  if (width <= 0 || height <= 0) return;
  const int32_t tile = TextTileSize(width, height);
  // Only pixels inside the surface are read.
  const CSourceRect readable = IntersectRectangles(sourceRect, SurfaceBounds(*source));
  if (!readable.valid) return;
  // The host must accept the tile size before anything is read, and each tile is handed to
  // DrawTile before EndTiles.
  if (!m_host->BeginTiles(tile)) return;
  const CColor tint(CColor32(colour->value | 0xFF000000));
  const uint32_t bits = source->format.GetBitsPerPixel();
  const CTextMask mask(*colour);
  // The tile buffer is kept between calls: only the part the last tile
  // wrote is cleared, so that each tile still reaches the host with zeros
  // around its texels.
  if (m_tileTexels.size() != size_t(tile) * size_t(tile)) {
    m_tileTexels.assign(size_t(tile) * size_t(tile), 0u);
    m_tileWritten = {0, 0};
  }
  uint32_t* texels = m_tileTexels.data();
  for (int64_t row = 0; row * tile < height; ++row) {
    for (int64_t column = 0; column * tile < width; ++column) {
      const int64_t left = sourceRect.left + column * tile, top = sourceRect.top + row * tile;
      const CRectangle cell(int32_t(top), int32_t(top + tile - 1), int32_t(left + tile - 1), int32_t(left));
      const CSourceRect part = IntersectRectangles(cell, readable.rect);
      if (!part.valid || part.rect.Width() <= 0 || part.rect.Height() <= 0) continue;
      const CRectangle& r = part.rect;
      // This clears the area the previous tile wrote; everything else in the buffer is still zero.
      for (int32_t py = 0; py < m_tileWritten.second; ++py)
        std::fill_n(texels + size_t(py) * size_t(tile), size_t(m_tileWritten.first), 0u);
      m_tileWritten = {0, 0};
      {
        Halvane::CSurfaceLock lock(*source, Halvane::CSurface::kLockRead);
        // If the lock maps no pixels this tile is skipped, and m_tileWritten stays empty because
        // nothing was written.
        if (!source->data) continue;
        m_tileWritten = {r.right - r.left + 1, r.bottom - r.top + 1};
        // 32-bit sources are read as they are; others go through the
        // pixel-format conversion.
        const bool direct = source->format == CPixelFormat(CPixelFormat::X8R8G8B8) ||
                            source->format == CPixelFormat(CPixelFormat::A8R8G8B8);
        for (int32_t py = r.top; py <= r.bottom; ++py) {
          uint32_t* out = texels + size_t(py - r.top) * size_t(tile);
          if (direct) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(source->PixelAddress(r.left, py));
            // Each pixel becomes white with the mask's alpha, so the tint alone colours the
            // glyphs.
            for (int32_t px = r.left; px <= r.right; ++px) out[px - r.left] = mask(in[px - r.left]);
            continue;
          }
          for (int32_t px = r.left; px <= r.right; ++px) {
            uint32_t raw = LoadPixel(source->PixelAddress(px, py), bits);
            out[px - r.left] = mask(ConvertPixelValue(CPixelFormat::X8R8G8B8, source->format, raw));
          }
        }
      }
      CTextTileQuad quad;
      // Each edge is moved half a pixel, and the right and bottom edges are exclusive.
      quad.left = float(r.left + x) - 0.5f;
      quad.top = float(r.top + y) - 0.5f;
      quad.right = float(r.right + 1 + x) - 0.5f;
      quad.bottom = float(r.bottom + 1 + y) - 0.5f;
      // The texture covers only the written part. Example: 40 pixels in a 64 tile gives 0.625.
      quad.u1 = float(r.Width()) / float(tile);
      quad.v1 = float(r.Height()) / float(tile);
      m_host->DrawTile(texels, tile, quad, tint);
    }
  }
  m_host->EndTiles();
}
