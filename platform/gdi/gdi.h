// The device-context half of GDI as the engine calls it: memory DCs with
// bitmaps and DIB sections, DCs over the CPU copy of Direct3D surfaces, window
// DCs, brushes, rectangle fills and stretched copies. Only the functions and
// constants the engine uses are declared; the values are the documented ones.
//
// Pixels. Every bitmap is 16 (x1r5g5b5 or r5g6b5), 24 or 32 bits per pixel.
// GDI writes colour only: the fourth byte of a 32-bit pixel it writes is 0.
// Copies between depths go through 8-bit channels; a 5- or 6-bit channel is
// widened by repeating its top bits, so full intensity stays full. Stretched
// copies take the nearest source pixel.
//
// Window DCs. GetDC(window) hands out a 32-bit picture of the window's client
// area, filled with what the window shows now; ReleaseDC makes what was drawn
// into it the window's shown picture:
//   - a window without OpenGL (so without a Direct3D device): the DC reads
//     SDL's window surface and writes back into it with
//     SDL_UpdateWindowSurface, keeping the current OpenGL context (SDL may
//     back that surface with a renderer of its own);
//   - a window made for OpenGL, where our Direct3D device owns the screen:
//     the picture drawn through the DC is kept here as the window's shown
//     frame, over the device's last presented frame. It stays the shown
//     frame until the device presents a different picture (a newer presented
//     frame wins, as a Present paints over the window). It reaches the
//     screen only through the device's next frames, never directly.
// gdi::ReadWindowPicture reads the shown picture back either way; GetDC of
// the same window starts from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

// ---- Handles and records ---------------------------------------------------
using HGDIOBJ = void*;
using HBITMAP = struct HBITMAP__*;
using HBRUSH = struct HBRUSH__*;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// With BI_BITFIELDS the three colour masks (red, green, blue) follow the
// header as DWORDs; with 8 bits per pixel the colour table follows it
// (biClrUsed entries, 256 when 0).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }

// ---- Device contexts -------------------------------------------------------
// A window's DC (see above); null for a handle that names no window.
HDC GetDC(HWND window);
// 1 when the DC was the window's and is now released, else 0.
int ReleaseDC(HWND window, HDC dc);

// A memory DC holding a 1 x 1 default bitmap; the argument is not consulted.
HDC CreateCompatibleDC(HDC dc);
// Deletes a memory DC; the bitmap selected into it stays alive.
BOOL DeleteDC(HDC dc);

// Selects a bitmap (memory DCs only; a bitmap can be in one DC at a time) or
// a brush; returns the object it replaces, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// False for an object selected into a DC or an unknown handle; stock objects
// are never deleted (true).
BOOL DeleteObject(HGDIOBJ object);

// A bitmap of 16, 24 or 32 bits per pixel whose pixels the caller addresses
// as a DIB: rows padded to 4 bytes, bottom-up for a positive height. 16 bits
// are x1r5g5b5 with BI_RGB, r5g6b5 with BI_BITFIELDS masks 0xF800 0x7E0 0x1F.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A 32-bit bitmap, initially black.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies `lines` scan lines of a DIB, from scan line `start` on (counted from
// the bottom for a bottom-up DIB), into the bitmap. Returns the lines copied.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);

// Copies a DIB's rectangle into the DC's rectangle, stretched; a negative
// width or height on one side mirrors. A rectangle with a negative size spans
// from x + width to x. Source coordinates count from the DIB's first row in
// memory order for a top-down DIB and from its bottom row for a bottom-up one.
// Returns the number of rows of the source rectangle, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC source, int xSrc,
                int ySrc, int srcWidth, int srcHeight, DWORD rop);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSrc, int ySrc, DWORD rop);

HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ GetStockObject(int which);
// Right and bottom edges are exclusive. 1 on success, 0 on failure.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside the rectangle.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---- DC state (kept for text output) ---------------------------------------
COLORREF SetTextColor(HDC dc, COLORREF colour);  // the previous value, CLR_INVALID on failure
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // the previous mode, 0 on failure
int GetBkMode(HDC dc);
int SetMapMode(HDC dc, int mode);  // only MM_TEXT; the previous mode, 0 on failure
int GetMapMode(HDC dc);

// ---- Fonts and text --------------------------------------------------------
// Faces come from fontconfig and are drawn with FreeType. Arial, Times New
// Roman and Courier New map to their metric-compatible Liberation faces. The
// environment variable ORVEX_FONT_FILE, when set, pins every font to that
// face file (tests use it so results do not depend on the installed fonts).
// Bytes are characters in the code page of the font's charset: 0 -> 1252,
// 128 -> 932, 129 -> 949, 134 -> 936, 136 -> 950, 161 -> 1253, 177 -> 1255,
// 178 -> 1256, 204 -> 1251, 222 -> 874, 238 -> 1250; 1 (default) is 1252.
// Code pages 932, 936, 949 and 950 are double-byte.
using HFONT = struct HFONT__*;

struct SIZE {
  LONG cx;
  LONG cy;
};

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

struct GCP_RESULTSA {
  DWORD lStructSize;
  LPSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  uint16_t* lpGlyphs;
  UINT nGlyphs;
  int nMaxFit;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SHIFTJIS_CHARSET = 128;
constexpr DWORD HANGUL_CHARSET = 129;
constexpr DWORD GB2312_CHARSET = 134;
constexpr DWORD CHINESEBIG5_CHARSET = 136;
constexpr DWORD GREEK_CHARSET = 161;
constexpr DWORD HEBREW_CHARSET = 177;
constexpr DWORD ARABIC_CHARSET = 178;
constexpr DWORD RUSSIAN_CHARSET = 204;
constexpr DWORD THAI_CHARSET = 222;
constexpr DWORD EASTEUROPE_CHARSET = 238;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD VARIABLE_PITCH = 2;

constexpr UINT ETO_GLYPH_INDEX = 0x10;
constexpr UINT ETO_RTLREADING = 0x80;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;

// Height: negative = the em size in pixels; positive = the cell height
// (ascent + descent from the face's Windows metrics); 0 = 16 pixels of cell.
// Weight 700 and above is bold, italic non-zero is italic: both are
// synthesised when the face found lacks them. Underline and strike-out are
// drawn with the text. Quality 3 draws monochrome, anything else grey.
// Null when no face is found or the face file cannot be read, or for a
// charset we cannot decode.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
// SelectObject and DeleteObject take fonts too: a DC starts with no font of
// ours (text calls fail on it); selecting a font returns the previous one or
// a stock placeholder that can be selected back.

// tmHeight = tmAscent + tmDescent; tmCharSet is the charset asked for.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Codes first..last: 0-255, or 0-65535 for a double-byte font (lead * 256 +
// trail; codes that are no character get the face's default glyph).
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
// Draws `count` bytes with the top-left of the cell at (x, y). `dx`, when
// given, has one entry per byte: a double-byte character advances by the sum
// of its two entries. With ETO_GLYPH_INDEX the string is `count` 16-bit
// glyph indices as GetCharacterPlacementA hands them out. ETO_RTLREADING
// lays the characters out right to left over the same extent (the whole
// string in reverse; no bidirectional runs). The rectangle is not supported
// (must be null).
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
// Spreads `extra` pixels over the next `breaks` break characters of each
// measured or drawn string; (0, 0) turns it off.
BOOL SetTextJustification(HDC dc, int extra, int breaks);
// The reference point of drawn text: TA_LEFT, TA_CENTER or TA_RIGHT of the
// extent, TA_TOP, TA_BASELINE or TA_BOTTOM of the cell (TA_UPDATECP is not
// kept). Returns the previous alignment, 0xFFFFFFFF (GDI_ERROR) on failure.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
// DT_CALCRECT measures (with DT_WORDBREAK: lines break at blanks and at LF
// or CR LF, a word wider than the rectangle is not cut and widens it).
// Otherwise draws, one line with DT_SINGLELINE, centred by DT_CENTER and
// DT_VCENTER, clipped to the rectangle unless DT_NOCLIP is given. Returns
// the height of the text, 0 on failure.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
// Minimal: the advances from the ABC widths, one glyph per character whose
// index is the character's code point. Returns the extent as
// height << 16 | width, 0 on failure.
DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results, DWORD flags);
DWORD GetFontLanguageInfo(HDC dc);  // 0: no reordering, ligatures or diacritics

// ---- Services of our layer (not part of GDI) ----------------------------------
namespace gdi {
// Hands platform/d3d9 the functions that make DCs over surfaces' CPU copies.
// Done at start-up when this library is linked in; callable again after a
// test removed it.
void InstallSurfaceDcProvider();
// What the window shows now, top row first, 0x00RRGGBB words. False for a
// handle that names no window or a too small buffer (width and height are
// still set); null pixels only ask the size.
bool ReadWindowPicture(HWND window, UINT* width, UINT* height, uint32_t* pixels, size_t capacity);
// A font CreateFontA will be asked for: face name, weight, italic, charset.
struct FaceRequest {
  std::string face;
  int weight = 400;
  bool italic = false;
  DWORD charSet = 0;
};
// Looks up the requests' face files on a thread of its own, so that work
// done meanwhile (the window's creation) hides fontconfig's set-up; the
// fonts asked for later take the faces found, as they would have found
// them. Does nothing while an earlier look-up is still running.
void PrefetchFaces(std::vector<FaceRequest> requests);
}  // namespace gdi
