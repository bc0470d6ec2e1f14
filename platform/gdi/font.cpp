// Fonts on FreeType: GDI sizing from the face's Windows metrics, charset
// decoding through iconv, glyph coverage and ABC widths, and the text calls.
// Main thread only, but for the look-up of faces ahead (PrefetchFaces).
#include "platform/gdi/font.h"
#include "platform/gdi/page_device.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using gdi::Pixels;

struct Glyph {
  int advance = 0;
  int left = 0;   // pen x to the bitmap's left column
  int top = 0;    // baseline to the bitmap's top row (up positive)
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;  // 0..255, rows * width
  int boxLeft = 0, boxWidth = 0;  // the black box from the outline metrics
  bool rendered = false;          // metrics are always there, coverage once drawn
};

struct Font {
  FT_Face face = nullptr;
  std::string file;  // where the face came from, for pages that embed it
  int fileIndex = 0;
  double emPixels = 0;
  int ascent = 0, descent = 0, aveWidth = 0, maxWidth = 0;
  int underlinePos = 0, underlineThick = 1, strikePos = 0, strikeThick = 1;
  bool boldSynth = false, italicSynth = false;
  bool underline = false, strikeOut = false, mono = false;
  bool bold = false, italic = false;
  int weight = 400;
  BYTE charSet = 0;
  int codePage = 1252;
  bool doubleByte = false;
  char32_t single[256] = {};
  std::unordered_map<uint16_t, char32_t> pairs;
  std::unordered_map<uint32_t, Glyph> glyphs;  // by glyph index
  ~Font() {
    if (face) FT_Done_Face(face);
  }
};

struct FontState {
  FT_Library library = nullptr;
  bool initTried = false;
  std::unordered_map<void*, std::unique_ptr<Font>> fonts;
  char stock = 0;  // the placeholder's address
};

FontState& F() {
  static FontState* state = new FontState;  // lives to the end
  return *state;
}

FT_Library Library() {
  FontState& s = F();
  if (!s.initTried) {
    s.initTried = true;
    if (FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
  }
  return s.library;
}

Font* FindFont(HGDIOBJ handle) {
  auto it = F().fonts.find(handle);
  return it == F().fonts.end() ? nullptr : it->second.get();
}

int CodePageOf(DWORD charSet) {
  switch (charSet) {
    case 0: case 1: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 177: return 1255;
    case 178: return 1256;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

bool IsLeadByte(int codePage, uint8_t b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936: case 949: case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// One character of `n` bytes decoded, or 0 when it is none.
char32_t Decode(iconv_t cd, const uint8_t* bytes, size_t n) {
  char in[2] = {char(bytes[0]), n > 1 ? char(bytes[1]) : '\0'};
  char out[16];
  char* inp = in;
  char* outp = out;
  size_t inLeft = n, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || inLeft != 0 || outLeft != sizeof out - 4) return 0;
  return char32_t(uint8_t(out[0])) | char32_t(uint8_t(out[1])) << 8 | char32_t(uint8_t(out[2])) << 16 |
         char32_t(uint8_t(out[3])) << 24;
}

bool BuildDecoding(Font* font) {
  std::string name = "CP" + std::to_string(font->codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == iconv_t(-1)) return false;
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = uint8_t(b);
    font->single[b] = (b == 0 || IsLeadByte(font->codePage, byte)) ? 0 : Decode(cd, &byte, 1);
  }
  if (font->doubleByte) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      if (!IsLeadByte(font->codePage, uint8_t(lead))) continue;
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        uint8_t pair[2] = {uint8_t(lead), uint8_t(trail)};
        char32_t c = Decode(cd, pair, 2);
        if (c) font->pairs.emplace(uint16_t(lead << 8 | trail), c);
      }
    }
  }
  iconv_close(cd);
  return true;
}

std::string MappedFamily(const char* face) {
  std::string name = face ? face : "";
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  if (lower == "arial") return "Liberation Sans";
  if (lower == "times new roman") return "Liberation Serif";
  if (lower == "courier new") return "Liberation Mono";
  return name;
}

// The language fontconfig knows a code page's script by; null for 1252,
// which every face covers.
const char* LanguageOf(int codePage) {
  switch (codePage) {
    case 874: return "th";
    case 932: return "ja";
    case 936: return "zh-cn";
    case 949: return "ko";
    case 950: return "zh-tw";
    case 1250: return "pl";
    case 1251: return "ru";
    case 1253: return "el";
    case 1255: return "he";
    case 1256: return "ar";
    default: return nullptr;
  }
}

// fontconfig's best face for a family (null: any), style and language; the
// caller destroys the match.
FcPattern* Match(const std::string& family, bool bold, bool italic, const char* lang) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

bool Covers(FcPattern* match, const char* lang) {
  FcLangSet* langs = nullptr;
  return !lang || (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                   FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) == FcLangEqual);
}

// The face file every font takes when ORVEX_FONT_FILE names one, or null.
const char* PinnedFaceFile() {
  const char* pinned = std::getenv("ORVEX_FONT_FILE");
  return pinned && *pinned ? pinned : nullptr;
}

// The face file for a request, through fontconfig. The named family wins
// unless it lacks the charset's script: then the best face that has it (a
// Japanese text asked in a Latin face still shows kana). Any thread.
bool LookUpFaceFile(const char* face, bool bold, bool italic, int codePage, std::string* file, int* index) {
  if (!FcInit()) return false;
  const char* lang = LanguageOf(codePage);
  FcPattern* match = Match(MappedFamily(face), bold, italic, lang);
  if (match && !Covers(match, lang)) {
    if (FcPattern* other = Match("", bold, italic, lang); other && Covers(other, lang)) {
      FcPatternDestroy(match);
      match = other;
    } else if (other) {
      FcPatternDestroy(other);
    }
  }
  if (!match) return false;
  FcChar8* path = nullptr;
  int idx = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
    *index = idx;
  }
  FcPatternDestroy(match);
  return ok;
}

// Faces looked up ahead on a thread of their own (fontconfig's set-up reads
// its configuration and caches, the longest part), while the program does
// other work; a font asked for afterwards takes its face from here. Only the
// requests looked up ahead are kept: any other is looked up when asked. A
// pinned face file wins over both, so the thread never reads the setting.
struct FaceKey {
  std::string face;
  bool bold, italic;
  int codePage;
  bool operator<(const FaceKey& o) const {
    return std::tie(face, bold, italic, codePage) < std::tie(o.face, o.bold, o.italic, o.codePage);
  }
};
struct FaceFile {
  bool found = false;
  std::string file;
  int index = 0;
};
struct FacesAhead {
  std::mutex mutex;
  std::shared_future<void> done;  // valid while a look-up ahead was started
  std::map<FaceKey, FaceFile> faces;
};
FacesAhead& Ahead() {
  static FacesAhead* ahead = new FacesAhead;  // lives to the end, as its thread may
  return *ahead;
}

bool FindFaceFile(const char* face, bool bold, bool italic, int codePage, std::string* file, int* index) {
  if (const char* pinned = PinnedFaceFile()) {
    *file = pinned;
    *index = 0;
    return true;
  }
  FacesAhead& ahead = Ahead();
  std::shared_future<void> done;
  {
    std::lock_guard lock(ahead.mutex);
    done = ahead.done;
  }
  if (done.valid()) {
    done.wait();
    std::lock_guard lock(ahead.mutex);
    auto it = ahead.faces.find(FaceKey{face ? face : "", bold, italic, codePage});
    if (it != ahead.faces.end()) {
      *file = it->second.file;
      *index = it->second.index;
      return it->second.found;
    }
  }
  return LookUpFaceFile(face, bold, italic, codePage, file, index);
}

int RoundDiv(int64_t a, int64_t b) { return b ? int((a * 2 + (a >= 0 ? b : -b)) / (2 * b)) : 0; }

// Scales font units to pixels with the face's current size.
int Px(const Font& f, int64_t units) {
  return RoundDiv(units * f.face->size->metrics.y_ppem, f.face->units_per_EM ? f.face->units_per_EM : 2048);
}

uint32_t GlyphIndexOf(const Font& f, char32_t c) { return c ? FT_Get_Char_Index(f.face, c) : 0; }

// A glyph's metrics, and its coverage when `draw` asks for it: a
// double-byte font's ABC table measures thousands of glyphs it never draws.
const Glyph& GlyphOf(Font& f, uint32_t index, bool draw = false) {
  auto it = f.glyphs.find(index);
  if (it != f.glyphs.end() && (it->second.rendered || !draw)) return it->second;
  Glyph g;
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (f.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(f.face, index, flags) == 0) {
    FT_GlyphSlot slot = f.face->glyph;
    int strength = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (f.italicSynth) {
        FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(&slot->outline, &shear);
      }
      if (f.boldSynth) {
        strength = std::max<int>(64, int(f.face->size->metrics.y_ppem) * 64 / 24);
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
      }
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      if (box.xMax > box.xMin) {
        g.boxLeft = int(box.xMin >> 6);
        g.boxWidth = int((box.xMax + 63) >> 6) - g.boxLeft;
      }
    }
    g.advance = int((slot->advance.x + strength + 32) >> 6);
    g.rendered = draw;
    if (draw && FT_Render_Glyph(slot, f.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.width = int(bm.width);
      g.rows = int(bm.rows);
      g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
      for (int y = 0; y < g.rows; ++y) {
        const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
          uint8_t v = 0;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
          else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) v = uint8_t(row[x] * 255 / std::max(1, bm.num_grays - 1));
          g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
        }
      }
    }
  }
  Glyph& slot = f.glyphs[index];
  slot = std::move(g);
  return slot;
}

// A string as characters, each with the number of bytes it took.
struct Char {
  char32_t code;
  int bytes;
};

std::vector<Char> Characters(const Font& f, const uint8_t* text, size_t n) {
  std::vector<Char> out;
  for (size_t i = 0; i < n;) {
    uint8_t b = text[i];
    if (f.doubleByte && IsLeadByte(f.codePage, b) && i + 1 < n) {
      auto it = f.pairs.find(uint16_t(b << 8 | text[i + 1]));
      out.push_back({it == f.pairs.end() ? 0 : it->second, 2});
      i += 2;
    } else {
      out.push_back({f.single[b], 1});
      i += 1;
    }
  }
  return out;
}

Font* DcFont(HDC dc, gdi::DcText* text) {
  if (!gdi::FindDcText(dc, text)) return nullptr;
  return FindFont(text->state->font);
}

// Advances of a string's characters, with justification spread over blanks.
std::vector<int> Advances(Font& f, const gdi::TextState& state, const std::vector<Char>& chars,
                          const int* dx = nullptr) {
  std::vector<int> adv;
  adv.reserve(chars.size());
  int breaks = 0;
  size_t byte = 0;
  for (const Char& c : chars) {
    int a;
    if (dx) {
      a = dx[byte] + (c.bytes > 1 ? dx[byte + 1] : 0);
    } else {
      a = GlyphOf(f, GlyphIndexOf(f, c.code)).advance;
      if (c.code == U' ' && state.justifyBreaks > 0 && breaks < state.justifyBreaks) {
        int share = state.justifyExtra / state.justifyBreaks;
        if (breaks < state.justifyExtra % state.justifyBreaks) ++share;
        a += share;
        ++breaks;
      }
    }
    adv.push_back(a);
    byte += size_t(c.bytes);
  }
  return adv;
}

uint8_t Mix(uint32_t bg, uint32_t fg, int shift, int cover) {
  int b = int(bg >> shift & 0xFF), t = int(fg >> shift & 0xFF);
  return uint8_t((b * (255 - cover) + t * cover + 127) / 255);
}

uint32_t Blend(uint32_t bg, uint32_t fg, int cover) {
  return uint32_t(Mix(bg, fg, 16, cover)) << 16 | uint32_t(Mix(bg, fg, 8, cover)) << 8 | Mix(bg, fg, 0, cover);
}

uint32_t FontRgbOf(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Where drawing may land: the picture, or a rectangle of it.
struct Clip {
  int64_t left, top, right, bottom;
};

void Fill(const Pixels& p, const Clip& clip, int64_t left, int64_t top, int64_t right, int64_t bottom,
          uint32_t rgb) {
  left = std::max(left, clip.left);
  top = std::max(top, clip.top);
  right = std::min(right, clip.right);
  bottom = std::min(bottom, clip.bottom);
  for (int64_t y = top; y < bottom; ++y)
    for (int64_t x = left; x < right; ++x) p.Put(int(x), int(y), rgb);
}

// Draws characters at the DC's reference point (x, y), the top-left of the
// cell unless the text alignment says otherwise; right-to-left, the first
// character takes the right end of the string's extent. Nothing lands
// outside `rect` when one is given.
// A page DC takes the glyphs as they are placed, with the face they come
// from, instead of their coverage.
bool DrawOnPage(Font& f, const gdi::DcText& dc, int64_t x, int64_t y, const std::vector<uint32_t>& glyphIndices,
                const std::vector<int>& advances, const std::string& utf8, const RECT* rect) {
  int64_t total = 0;
  for (int a : advances) total += a;
  uint32_t fg = FontRgbOf(dc.textColour);
  int64_t baseline = y + f.ascent, cellBottom = y + f.ascent + f.descent;
  auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t b, uint32_t rgb) {
    if (rect) {
      l = std::max<int64_t>(l, rect->left);
      t = std::max<int64_t>(t, rect->top);
      r = std::min<int64_t>(r, rect->right);
      b = std::min<int64_t>(b, rect->bottom);
    }
    if (r > l && b > t) dc.device->Fill(l, t, r, b, rgb);
  };
  if (dc.bkMode == OPAQUE) fill(x, y, x + total, cellBottom, FontRgbOf(dc.bkColour));
  gdi::GlyphRun run;
  run.faceFile = f.file;
  run.faceIndex = f.fileIndex;
  run.emPixels = f.emPixels;
  run.glyphs = glyphIndices;
  run.utf8 = utf8;
  run.baseline = baseline;
  run.rgb = fg;
  run.clipped = rect != nullptr;
  if (rect) run.clip = *rect;
  int64_t pen = x;
  for (int a : advances) {
    run.x.push_back(pen);
    pen += a;
  }
  dc.device->Glyphs(run);
  if (f.underline) {
    int64_t top = std::min(baseline + f.underlinePos, cellBottom - f.underlineThick);
    fill(x, top, x + total, top + f.underlineThick, fg);
  }
  if (f.strikeOut) fill(x, baseline - f.strikePos, x + total, baseline - f.strikePos + f.strikeThick, fg);
  return true;
}

bool Draw(Font& f, const gdi::DcText& dc, int64_t x, int64_t y, std::vector<uint32_t> glyphIndices,
          std::vector<int> advances, bool rightToLeft, const RECT* rect, const std::string& utf8) {
  if (rightToLeft) {
    std::reverse(glyphIndices.begin(), glyphIndices.end());
    std::reverse(advances.begin(), advances.end());
  }
  int64_t total = 0;
  for (int a : advances) total += a;
  UINT align = dc.state->align;
  if ((align & TA_CENTER) == TA_CENTER) x -= total / 2;
  else if (align & TA_RIGHT) x -= total;
  if ((align & TA_BASELINE) == TA_BASELINE) y -= f.ascent;
  else if (align & TA_BOTTOM) y -= f.ascent + f.descent;
  if (dc.device) return DrawOnPage(f, dc, x, y, glyphIndices, advances, utf8, rect);
  if (!dc.pixels) return false;
  const Pixels& p = *dc.pixels;
  Clip clip{0, 0, p.width, p.height};
  if (rect) clip = {std::max<int64_t>(rect->left, 0), std::max<int64_t>(rect->top, 0),
                    std::min<int64_t>(rect->right, p.width), std::min<int64_t>(rect->bottom, p.height)};
  uint32_t fg = FontRgbOf(dc.textColour);
  int64_t cellBottom = y + f.ascent + f.descent;
  if (dc.bkMode == OPAQUE) Fill(p, clip, x, y, x + total, cellBottom, FontRgbOf(dc.bkColour));
  int64_t baseline = y + f.ascent;
  int64_t pen = x;
  for (size_t i = 0; i < glyphIndices.size(); ++i) {
    const Glyph& g = GlyphOf(f, glyphIndices[i], true);
    for (int gy = 0; gy < g.rows; ++gy) {
      int64_t py = baseline - g.top + gy;
      if (py < clip.top || py >= clip.bottom) continue;
      for (int gx = 0; gx < g.width; ++gx) {
        int64_t px = pen + g.left + gx;
        if (px < clip.left || px >= clip.right) continue;
        int cover = g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
        if (cover == 0) continue;
        // A fully covered pixel is the text colour: no need to read it.
        p.Put(int(px), int(py), cover == 255 ? fg : Blend(p.Get(int(px), int(py)), fg, cover));
      }
    }
    pen += advances[i];
  }
  if (f.underline) {
    // Kept inside the cell, as a small size's descent may be shallower.
    int64_t top = std::min(baseline + f.underlinePos, cellBottom - f.underlineThick);
    Fill(p, clip, x, top, x + total, top + f.underlineThick, fg);
  }
  if (f.strikeOut) {
    int64_t top = baseline - f.strikePos;
    Fill(p, clip, x, top, x + total, top + f.strikeThick, fg);
  }
  return true;
}

int Width(const std::vector<int>& advances) {
  int64_t w = 0;
  for (int a : advances) w += a;
  return int(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_FONT_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_FONT_LEAK_CHECKS 1
#endif
#endif
#if defined(ORVEX_FONT_LEAK_CHECKS)
// fontconfig loses a few small blocks while it parses its configuration,
// once per process; they are not ours to free. Weak, so a program with its
// own list keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

// ---- Font objects ---------------------------------------------------------------

bool gdi::IsFont(HGDIOBJ object) { return object == StockFont() || FindFont(object) != nullptr; }

HGDIOBJ gdi::StockFont() { return &F().stock; }

void gdi::PrefetchFaces(std::vector<FaceRequest> requests) {
  if (PinnedFaceFile()) return;  // nothing to look up
  // A program that ends before asking for a font (its window could not be
  // made) still waits for the look-up, so no thread of ours outlives it.
  static struct WaitAtExit {
    ~WaitAtExit() {
      std::shared_future<void> done;
      {
        std::lock_guard lock(Ahead().mutex);
        done = Ahead().done;
      }
      if (done.valid()) done.wait();
    }
  } waitAtExit;
  FacesAhead& ahead = Ahead();
  std::lock_guard lock(ahead.mutex);
  if (ahead.done.valid() && ahead.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  ahead.done = std::async(std::launch::async, [requests = std::move(requests)] {
    std::map<FaceKey, FaceFile> found;
    for (const FaceRequest& r : requests) {
      const int codePage = CodePageOf(r.charSet);
      if (!codePage) continue;
      FaceKey key{r.face, r.weight >= 600, r.italic, codePage};
      FaceFile& face = found[key];
      face.found = LookUpFaceFile(key.face.c_str(), key.bold, key.italic, codePage, &face.file, &face.index);
    }
    FacesAhead& ahead = Ahead();
    std::lock_guard lock(ahead.mutex);
    for (auto& [key, face] : found) ahead.faces[key] = std::move(face);
  }).share();
}

bool gdi::DestroyFont(HGDIOBJ object) { return F().fonts.erase(object) != 0; }

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                  DWORD charSet, DWORD, DWORD, DWORD quality, DWORD, LPCSTR face) {
  int codePage = CodePageOf(charSet);
  FT_Library library = Library();
  if (!codePage || !library) return nullptr;
  height = std::clamp(height, -65536, 65536);  // beyond any screen or page
  auto font = std::make_unique<Font>();
  font->bold = weight >= 600;
  font->italic = italic != 0;
  font->weight = weight > 0 ? weight : FW_NORMAL;
  font->underline = underline != 0;
  font->strikeOut = strikeOut != 0;
  font->mono = quality == NONANTIALIASED_QUALITY;
  font->charSet = BYTE(charSet);
  font->codePage = codePage;
  font->doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
  std::string file;
  int index = 0;
  if (!FindFaceFile(face, font->bold, font->italic, codePage, &file, &index)) return nullptr;
  if (FT_New_Face(library, file.c_str(), index, &font->face) != 0) {
    font->face = nullptr;
    return nullptr;
  }
  font->file = file;
  font->fileIndex = index;
  FT_Face f = font->face;
  if (!FT_IS_SCALABLE(f) || FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) return nullptr;
  if (!BuildDecoding(font.get())) return nullptr;
  font->boldSynth = font->bold && !(f->style_flags & FT_STYLE_FLAG_BOLD);
  font->italicSynth = font->italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC);

  // The Windows ascent and descent in font units, from OS/2 when present.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  int64_t upem = f->units_per_EM ? f->units_per_EM : 2048;
  int64_t winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : f->ascender;
  int64_t winDescent = os2 && (os2->usWinAscent || os2->usWinDescent) ? os2->usWinDescent : -f->descender;
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 4 / 5;
    winDescent = upem / 5;
  }
  if (height == 0) height = 16;
  int64_t cell = height > 0 ? height : 0;
  int64_t em26 = height < 0 ? int64_t(-height) * 64 : cell * 64 * upem / (winAscent + winDescent);
  em26 = std::clamp<int64_t>(em26, 64, 64 * 4096);
  if (FT_Set_Char_Size(f, 0, FT_F26Dot6(em26), 72, 72) != 0) return nullptr;
  font->emPixels = double(em26) / 64.0;
  if (height > 0) {
    font->ascent = int(std::llround(double(winAscent) * double(cell) / double(winAscent + winDescent)));
    font->descent = int(cell) - font->ascent;
  } else {
    int64_t em = int64_t(-height);
    font->ascent = RoundDiv(winAscent * em, upem);
    font->descent = RoundDiv(winDescent * em, upem);
  }
  Font& ref = *font;
  ref.aveWidth = os2 && os2->xAvgCharWidth > 0 ? Px(ref, os2->xAvgCharWidth)
                                                 : GlyphOf(ref, GlyphIndexOf(ref, U'x')).advance;
  ref.maxWidth = Px(ref, f->max_advance_width);
  ref.underlinePos = std::max(1, -Px(ref, f->underline_position));
  ref.underlineThick = std::max(1, Px(ref, f->underline_thickness));
  ref.strikePos = os2 && os2->yStrikeoutPosition > 0 ? Px(ref, os2->yStrikeoutPosition) : ref.ascent / 3;
  ref.strikeThick = std::max(1, os2 && os2->yStrikeoutSize > 0 ? Px(ref, os2->yStrikeoutSize) : ref.underlineThick);
  void* key = font.get();
  F().fonts.emplace(key, std::move(font));
  return static_cast<HFONT>(key);
}

// ---- Text calls -------------------------------------------------------------

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* m) {
  gdi::DcText text;
  Font* f = DcFont(dc, &text);
  if (!f || !m) return FALSE;
  *m = {};
  m->tmAscent = f->ascent;
  m->tmDescent = f->descent;
  m->tmHeight = f->ascent + f->descent;
  m->tmInternalLeading = std::max(0, m->tmHeight - int(f->face->size->metrics.y_ppem));
  m->tmAveCharWidth = f->aveWidth;
  m->tmMaxCharWidth = f->maxWidth;
  m->tmWeight = f->weight;
  m->tmDigitizedAspectX = 96;
  m->tmDigitizedAspectY = 96;
  m->tmFirstChar = 0x1E;
  m->tmLastChar = 0xFF;
  m->tmDefaultChar = 0x1F;
  m->tmBreakChar = 0x20;
  m->tmItalic = f->italic;
  m->tmUnderlined = f->underline;
  m->tmStruckOut = f->strikeOut;
  m->tmPitchAndFamily = FT_IS_FIXED_WIDTH(f->face) ? 0x06 : 0x07;  // vector, TrueType; bit 0 set = variable pitch
  m->tmCharSet = f->charSet;
  return TRUE;
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths) {
  gdi::DcText text;
  Font* f = DcFont(dc, &text);
  if (!f || !widths || first > last || last > (f->doubleByte ? 0xFFFFu : 0xFFu)) return FALSE;
  for (UINT code = first; code <= last; ++code) {
    char32_t c;
    if (code < 256) {
      c = f->single[code];
    } else {
      auto it = f->pairs.find(uint16_t(code));
      c = it == f->pairs.end() ? 0 : it->second;
    }
    const Glyph& g = GlyphOf(*f, GlyphIndexOf(*f, c));
    ABC& abc = widths[code - first];
    abc.abcA = g.boxWidth > 0 ? g.boxLeft : 0;
    abc.abcB = UINT(std::max(g.boxWidth, 0));
    abc.abcC = g.advance - abc.abcA - int(abc.abcB);
  }
  return TRUE;
}

namespace {

bool DrawString(HDC dc, int64_t x, int64_t y, UINT options, LPCSTR text, UINT count, const int* dx,
                const RECT* clip) {
  gdi::DcText state;
  Font* f = DcFont(dc, &state);
  if (!f || (count > 0 && !text) || count > 0x7FFFFFFF) return false;
  std::vector<uint32_t> glyphs;
  std::vector<int> advances;
  std::string utf8;  // what a page records as the text shown
  auto append = [&utf8](char32_t c) {
    if (c < 0x80) {
      utf8.push_back(char(c));
    } else if (c < 0x800) {
      utf8.push_back(char(0xC0 | c >> 6));
      utf8.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      utf8.push_back(char(0xE0 | c >> 12));
      utf8.push_back(char(0x80 | (c >> 6 & 0x3F)));
      utf8.push_back(char(0x80 | (c & 0x3F)));
    }
  };
  if (options & ETO_GLYPH_INDEX) {
    // 16-bit entries, which our GetCharacterPlacementA makes code points.
    for (UINT i = 0; i < count; ++i) {
      uint16_t v;
      std::memcpy(&v, text + size_t(i) * 2, 2);
      glyphs.push_back(GlyphIndexOf(*f, v));
      advances.push_back(dx ? dx[i] : GlyphOf(*f, glyphs.back()).advance);
      append(v);
    }
  } else {
    std::vector<Char> chars = Characters(*f, reinterpret_cast<const uint8_t*>(text), count);
    for (const Char& c : chars) {
      glyphs.push_back(GlyphIndexOf(*f, c.code));
      append(c.code);
    }
    advances = Advances(*f, *state.state, chars, dx);
  }
  bool rtl = (options & ETO_RTLREADING) != 0;
  return Draw(*f, state, x, y, std::move(glyphs), std::move(advances), rtl, clip, utf8);
}

}  // namespace

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx) {
  if (rect) return FALSE;
  return DrawString(dc, x, y, options, text, count, dx, nullptr) ? TRUE : FALSE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  if (count < 0) return FALSE;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  gdi::DcText state;
  Font* f = DcFont(dc, &state);
  if (!f || !size || count < 0 || (count > 0 && !text)) return FALSE;
  std::vector<Char> chars = Characters(*f, reinterpret_cast<const uint8_t*>(text), size_t(count));
  size->cx = Width(Advances(*f, *state.state, chars));
  size->cy = f->ascent + f->descent;
  return TRUE;
}

BOOL SetTextJustification(HDC dc, int extra, int breaks) {
  gdi::DcText state;
  if (!gdi::FindDcText(dc, &state)) return FALSE;
  state.state->justifyExtra = breaks > 0 ? extra : 0;
  state.state->justifyBreaks = std::max(breaks, 0);
  return TRUE;
}

UINT SetTextAlign(HDC dc, UINT align) {
  gdi::DcText state;
  if (!gdi::FindDcText(dc, &state)) return 0xFFFFFFFFu;
  UINT previous = state.state->align;
  state.state->align = align;
  return previous;
}

UINT GetTextAlign(HDC dc) {
  gdi::DcText state;
  return gdi::FindDcText(dc, &state) ? state.state->align : 0xFFFFFFFFu;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Line {
  size_t begin, end;  // bytes
};

int LineWidth(HDC dc, const char* text, const Line& l) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text + l.begin, int(l.end - l.begin), &s);
  return s.cx;
}

// Breaks at LF (a CR before it belongs to the break) and, with wordBreak, at
// blanks so that lines fit `width`; a word wider than that keeps its line.
std::vector<Line> BreakLines(HDC dc, const char* text, size_t n, bool wordBreak, int width) {
  std::vector<Line> lines;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < n && text[end] != '\n') ++end;
    size_t paraEnd = end;
    if (paraEnd > start && text[paraEnd - 1] == '\r') --paraEnd;
    if (!wordBreak) {
      lines.push_back({start, paraEnd});
    } else {
      size_t lineStart = start;
      while (true) {
        // Extend word by word while the line fits.
        size_t fitEnd = lineStart;  // end of the last word that fits
        size_t pos = lineStart;
        while (pos < paraEnd) {
          size_t wordStart = pos;
          while (wordStart < paraEnd && IsBlank(text[wordStart])) ++wordStart;
          if (wordStart >= paraEnd) break;
          size_t wordEnd = wordStart;
          while (wordEnd < paraEnd && !IsBlank(text[wordEnd])) ++wordEnd;
          if (fitEnd != lineStart && LineWidth(dc, text, {lineStart, wordEnd}) > width) break;
          fitEnd = wordEnd;
          pos = wordEnd;
        }
        lines.push_back({lineStart, fitEnd});
        size_t next = fitEnd;
        while (next < paraEnd && IsBlank(text[next])) ++next;
        if (next >= paraEnd) break;
        lineStart = next;
      }
    }
    if (end >= n) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  gdi::DcText state;
  Font* f = DcFont(dc, &state);
  if (!f || !text || !rect) return 0;
  size_t n = count < 0 ? std::strlen(text) : size_t(count);
  int lineHeight = f->ascent + f->descent;
  std::vector<Line> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back({0, n});
  } else {
    int64_t width = int64_t(rect->right) - rect->left;
    lines = BreakLines(dc, text, n, (format & DT_WORDBREAK) != 0, int(std::clamp<int64_t>(width, 0, INT32_MAX)));
  }
  // A single line drawn as one has its CR and LF left out.
  std::string single;
  const char* source = text;
  if (format & DT_SINGLELINE) {
    for (size_t i = 0; i < n; ++i)
      if (text[i] != '\r' && text[i] != '\n') single.push_back(text[i]);
    source = single.c_str();
    lines[0] = {0, single.size()};
  }
  int64_t textHeight = int64_t(lineHeight) * int64_t(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, LineWidth(dc, source, l));
    rect->right = LONG(std::clamp<int64_t>(int64_t(rect->left) + widest, INT32_MIN, INT32_MAX));
    rect->bottom = LONG(std::clamp<int64_t>(int64_t(rect->top) + textHeight, INT32_MIN, INT32_MAX));
    return int(std::min<int64_t>(textHeight, INT32_MAX));
  }
  // Lines are placed by their cell's top-left whatever the DC's alignment.
  struct AlignReset {
    gdi::TextState* state;
    UINT saved;
    ~AlignReset() { state->align = saved; }
  } reset{state.state, state.state->align};
  state.state->align = 0;
  int64_t top = rect->top;
  if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) top += (int64_t(rect->bottom) - rect->top - lineHeight) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    int64_t x = rect->left;
    if (format & DT_CENTER) x += (int64_t(rect->right) - rect->left - LineWidth(dc, source, l)) / 2;
    int64_t y = top + int64_t(i) * lineHeight;
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    if (!DrawString(dc, x, y, 0, source + l.begin, UINT(l.end - l.begin), nullptr, clip)) return 0;
  }
  return int(std::min<int64_t>(top - rect->top + textHeight, INT32_MAX));
}

DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int, GCP_RESULTSA* results, DWORD) {
  gdi::DcText state;
  Font* f = DcFont(dc, &state);
  if (!f || count < 0 || (count > 0 && !text)) return 0;
  std::vector<Char> chars = Characters(*f, reinterpret_cast<const uint8_t*>(text), size_t(count));
  std::vector<int> adv = Advances(*f, *state.state, chars);
  if (results) {
    // Output positions are characters in input order; the output string
    // and class arrays hold one entry per character (its first byte).
    UINT room = results->nGlyphs;
    UINT used = UINT(std::min<size_t>(chars.size(), room));
    size_t byte = 0;
    for (UINT i = 0; i < used; ++i) {
      if (results->lpGlyphs) results->lpGlyphs[i] = uint16_t(chars[i].code);
      if (results->lpDx) results->lpDx[i] = adv[i];
      if (results->lpOrder) results->lpOrder[i] = i;
      if (results->lpOutString) results->lpOutString[i] = text[byte];
      if (results->lpClass) results->lpClass[i] = 0;
      byte += size_t(chars[i].bytes);
    }
    results->nGlyphs = used;
    results->nMaxFit = int(used);
  }
  int width = std::min(Width(adv), 0xFFFF);
  return DWORD(f->ascent + f->descent) << 16 | DWORD(std::max(width, 0));
}

DWORD GetFontLanguageInfo(HDC dc) {
  gdi::DcText state;
  return gdi::FindDcText(dc, &state) ? 0 : 0x8000;
}
