// Texture formats, palettes, locks of every resource kind, copies and fills,
// and resources across a lost device and its reset.
#include <cstring>

#include "tests/platform/d3d9/fixture.h"

namespace d3d9_test {
namespace {

using Resources = DeviceTest;

// Draws the texture of stage 0 over the whole target: colour, or alpha as grey.
void ShowTexture(IDirect3DDevice9* dev, IDirect3DBaseTexture9* t, bool alpha) {
  // Only the colour operation and its first argument are set, so the quad's vertex colour plays no
  // part. ALPHAREPLICATE copies the texel's alpha into all three colour channels, so an alpha of
  // 0x80 reads back as grey 0x808080.
  dev->SetTexture(0, t);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1,
                            alpha ? D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE : D3DTA_TEXTURE);
}

// Each case tiles one texel value over a 4x4 level, or gives the level's single block for the
// block formats. It then samples a pixel twice: once as colour, compared with rgb, and once with
// alpha replicated, compared with grey at the alpha level. Formats without alpha expect 255.
TEST_F(Resources, EveryTextureFormatUploadsWithItsColourAndAlpha) {
  PlainStates();
  struct Case {
    const char* name;
    D3DFORMAT format;
    std::vector<uint8_t> texel;  // one pixel, or one 4x4 block
    // Expected colour without alpha. Formats that carry no colour, such as A8 and V8U8, expect
    // black.
    DWORD rgb;
    int alpha;
    // Per-channel allowance passed to Near. It is non-zero only for the three block-compressed
    // formats.
    int tolerance;
  } cases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 0xFF4020, 0x80, 0},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x33, 0x22, 0x11, 0x00}, 0x112233, 255, 0},
      {"R8G8B8", D3DFMT_R8G8B8, {0x33, 0x22, 0x11}, 0x112233, 255, 0},
      {"R5G6B5", D3DFMT_R5G6B5, {0xE0, 0x07}, 0x00FF00, 255, 0},
      {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFF0000, 255, 0},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, {0xE0, 0x03}, 0x00FF00, 0, 0},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x00, 0x8F}, 0xFF0000, 0x88, 0},
      {"X4R4G4B4", D3DFMT_X4R4G4B4, {0xF0, 0x00}, 0x00FF00, 255, 0},
      {"R3G3B2", D3DFMT_R3G3B2, {0xE0}, 0xFF0000, 255, 0},
      {"A8R3G3B2", D3DFMT_A8R3G3B2, {0x1C, 0x40}, 0x00FF00, 0x40, 0},
      {"A8", D3DFMT_A8, {0x7F}, 0x000000, 0x7F, 0},
      {"L8", D3DFMT_L8, {0x40}, 0x404040, 255, 0},
      {"A8L8", D3DFMT_A8L8, {0x40, 0x80}, 0x404040, 0x80, 0},
      {"A4L4", D3DFMT_A4L4, {0x3C}, 0xCCCCCC, 0x33, 0},
      {"V8U8", D3DFMT_V8U8, {0x10, 0x20}, 0x000000, 0, 0},
      {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFF0000, 255, 4},
      {"DXT3",
       D3DFMT_DXT3,
       {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
       0xFF0000, 0x88, 4},
      {"DXT5",
       D3DFMT_DXT5,
       {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
       0xFF0000, 0x80, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Block formats are recognised by a texel of at least 8 bytes and a nonzero top byte in the
    // format code. The DXT formats are four-character codes, whose top byte is a letter. A8R8G8B8
    // has only 4 bytes, so it takes the tiled path.
    bool block = c.texel.size() >= 8 && (c.format >> 24) != 0;
    std::vector<uint8_t> bytes;
    size_t row_bytes;
    UINT rows;
    if (block) {
      // A 4x4 texture is exactly one 4x4 block, so the block's bytes form the only row of blocks.
      bytes = c.texel;
      row_bytes = bytes.size();
      rows = 1;
    } else {
      // Sixteen copies make 4 rows of 4 pixels. R8G8B8, for example, gives 3 * 4 = 12 bytes per
      // row and 48 bytes in all.
      for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), c.texel.begin(), c.texel.end());
      row_bytes = c.texel.size() * 4;
      rows = 4;
    }
    IDirect3DTexture9* t = MakeTexture(4, 4, c.format, bytes.data(), row_bytes, rows);
    ASSERT_NE(t, nullptr);
    ShowTexture(dev_, t, false);
    ASSERT_EQ(FullQuad(0xFFFFFFFF), D3D_OK);
    // The texture is uniform, so any covered pixel must show the texel's colour.
    EXPECT_TRUE(Near(Pixel(5, 5), c.rgb, c.tolerance));
    ShowTexture(dev_, t, true);
    ASSERT_EQ(FullQuad(0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(Near(Pixel(5, 5), Rgb(c.alpha, c.alpha, c.alpha), c.tolerance));
  }
}

// Palette 3 and palette 4 are filled from one reused array. The test then checks that a draw
// follows the current palette number, later edits to that palette, a switch of palette, and alpha
// taken from the entry's flags.
TEST_F(Resources, PalettedTexturesFollowTheCurrentPaletteAndItsChanges) {
  PlainStates();
  uint8_t indices[16];
  // Every texel uses index 5, so only entry 5 of the current palette decides the drawn colour.
  std::memset(indices, 5, sizeof indices);
  IDirect3DTexture9* t = MakeTexture(4, 4, D3DFMT_P8, indices, 4, 4);
  PALETTEENTRY pal[256] = {};
  pal[5] = {255, 0, 0, 255};
  ASSERT_EQ(dev_->SetPaletteEntries(3, pal), D3D_OK);
  // Palette 3 must keep its own red entry 5 after the array is changed for palette 4. The red
  // expectation below depends on this.
  pal[5] = {0, 0, 255, 64};
  ASSERT_EQ(dev_->SetPaletteEntries(4, pal), D3D_OK);
  ASSERT_EQ(dev_->SetCurrentTexturePalette(3), D3D_OK);
  ShowTexture(dev_, t, false);
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0xFF0000u);
  pal[5] = {0, 255, 0, 255};
  // A redraw without rebinding the texture must pick up the edited entry.
  ASSERT_EQ(dev_->SetPaletteEntries(3, pal), D3D_OK);  // the same slot changes
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0x00FF00u);
  ASSERT_EQ(dev_->SetCurrentTexturePalette(4), D3D_OK);  // another slot
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0x0000FFu);
  // Palette 4's entry 5 has flags 64 (0x40), so the alpha pass expects grey 0x404040.
  ShowTexture(dev_, t, true);  // alpha comes from the entry's flags
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0x404040u);

  // Each A8P8 texel is an index byte (5) followed by an alpha byte (0x20). The alpha comes from
  // the texel rather than from palette 4's flags of 64, so the expected grey is 0x202020.
  uint8_t a8p8[32];
  for (int i = 0; i < 16; ++i) {
    a8p8[2 * i] = 5;
    a8p8[2 * i + 1] = 0x20;
  }
  IDirect3DTexture9* ta = MakeTexture(4, 4, D3DFMT_A8P8, a8p8, 8, 4);
  ShowTexture(dev_, ta, true);
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0x202020u);
  // Palette number 4096 is out of range, and a null entry array is refused.
  EXPECT_EQ(dev_->SetPaletteEntries(4096, pal), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetPaletteEntries(0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(Resources, TextureLocksWriteTheirRectangleAndRefuseBadOnes) {
  PlainStates();
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  Own(t);
  // A level count of 0 asks for the full chain: 4x4, 2x2 and 1x1 make 3 levels.
  EXPECT_EQ(t->GetLevelCount(), 3u);
  D3DLOCKED_RECT lr;
  // The bad rectangles are, in order: right edge 5 past the width of 4, a negative left edge, a
  // zero-width rectangle (left and right both 2), and an inverted one (left 3, right 1).
  RECT bad[] = {{0, 0, 5, 1}, {-1, 0, 1, 1}, {2, 2, 2, 3}, {3, 0, 1, 1}};
  for (const RECT& r : bad) EXPECT_EQ(t->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);
  // Level 3 does not exist in a 3-level chain, and unlocking a level that is not locked is
  // refused.
  EXPECT_EQ(t->LockRect(3, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
  // This rectangle covers the single pixel (1, 2). pBits points at that pixel, so the 4-byte write
  // below changes only it.
  RECT one{1, 2, 2, 3};
  ASSERT_EQ(t->LockRect(0, &lr, &one, 0), D3D_OK);
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  DWORD white = 0xFFFFFFFF;
  std::memcpy(lr.pBits, &white, 4);
  ASSERT_EQ(t->UnlockRect(0), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  ShowTexture(dev_, t, false);
  // The quad spans exactly the 4x4 pixels, mapping texels one to one. Only (1, 2) should be white;
  // the rest of the new level is zero.
  Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, y), x == 1 && y == 2 ? 0xFFFFFFu : 0u);

  // The level's surface is the same memory.
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
  ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  DWORD v;
  // Row 2 times the pitch plus column 1 times 4 bytes is pixel (1, 2). This is the texel written
  // through the texture lock, now read through the level's surface.
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch + 4, 4);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  // A surface lock on level 0 also blocks a texture lock on the same level.
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  s->UnlockRect();
  s->Release();

  // Block formats lock whole blocks only.
  IDirect3DTexture9* dxt = nullptr;
  // An 8x8 DXT1 level is 2x2 blocks of 4x4 pixels, each block 8 bytes.
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
  Own(dxt);
  RECT half{2, 0, 4, 4}, block{4, 4, 8, 8};
  // A left edge of 2 falls inside a block, so it is refused. The block-aligned rectangle from (4,
  // 4) is accepted.
  EXPECT_EQ(dxt->LockRect(0, &lr, &half, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(dxt->LockRect(0, &lr, &block, 0), D3D_OK);
  // Pitch covers a whole row of blocks across the level: 2 blocks * 8 bytes = 16.
  EXPECT_EQ(lr.Pitch, 16);
  dxt->UnlockRect(0);
  // The output starts as a non-null value, so the next check can see that a failed create writes
  // nullptr into it.
  IDirect3DTexture9* none = reinterpret_cast<IDirect3DTexture9*>(1);
  EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
  // A format value the device does not accept is refused just like a zero width.
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, 12345, D3DPOOL_MANAGED, &none, nullptr),
            D3DERR_INVALIDCALL);
}

// A locked rectangle of several rows and columns reaches GL row by row at
// its place, whether the format's pixels go to GL as they are (sent straight
// from the CPU copy's rows) or decoded first; the pixels around it keep
// their last upload.
TEST_F(Resources, ALockedRectangleOfRowsIsSentAtItsPlace) {
  PlainStates();
  // Both formats have 4 bytes per pixel, so the same byte offsets serve each.
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    SCOPED_TRACE(format);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    Own(t);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The whole level is filled with grey and unlocked first, giving a full upload for the partial
    // lock to land on.
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x) {
        const DWORD grey = 0xFF101010u;
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * UINT(lr.Pitch) + x * 4, &grey, 4);
      }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    RECT inner{1, 1, 3, 3};
    // pBits points at texel (1, 1). Each row steps by the level's Pitch, not by the rectangle's
    // 8-byte width.
    ASSERT_EQ(t->LockRect(0, &lr, &inner, 0), D3D_OK);
    const DWORD colours[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFF00u}};
    for (UINT y = 0; y < 2; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * UINT(lr.Pitch), colours[y], 8);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    ShowTexture(dev_, t, false);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
        // Inside the rectangle the expected colour is colours[y - 1][x - 1] without its alpha
        // byte. Outside it stays the grey 0x101010 from the first upload.
        EXPECT_EQ(Pixel(x, y), inside ? colours[y - 1][x - 1] & 0xFFFFFFu : 0x101010u) << x << "," << y;
      }
  }
}

// Whether every byte of a locked image of `rows` rows is zero.
bool AllZero(const D3DLOCKED_RECT& lr, UINT rowBytes, UINT rows) {
  // Only the first rowBytes of each row are checked. Any padding up to Pitch is ignored.
  for (UINT y = 0; y < rows; ++y) {
    const auto* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
    for (UINT i = 0; i < rowBytes; ++i)
      if (row[i]) return false;
  }
  return true;
}

// Sets the first rowBytes of each of rows rows to value, stepping by Pitch and leaving any padding
// untouched.
void Fill(const D3DLOCKED_RECT& lr, UINT rowBytes, UINT rows, uint8_t value) {
  for (UINT y = 0; y < rows; ++y)
    std::memset(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), value, rowBytes);
}

// A single-level texture's GL pixels come with its first upload of the
// whole level; until then, and around a first lock of a part, it samples as
// the zeros of its CPU copy. A later lock replaces the pixels it covers.
TEST_F(Resources, SingleLevelTexturesSampleZerosUntilUploadedAndTakeEachUpload) {
  PlainStates();
  struct Lock {
    RECT area;
    uint8_t fill;  // every byte: 0xFF white, 0 black
  };
  struct Case {
    const char* name;
    D3DFORMAT format;
    std::vector<Lock> locks;
  } cases[] = {
      {"never locked", D3DFMT_A8R8G8B8, {}},
      {"a part first", D3DFMT_A8R8G8B8, {{{1, 2, 3, 3}, 0xFF}}},
      {"whole, then a part", D3DFMT_X8R8G8B8, {{{0, 0, 4, 4}, 0xFF}, {{0, 0, 1, 1}, 0}}},
      // Its unused byte zero: still opaque.
      {"whole black, no alpha", D3DFMT_X8R8G8B8, {{{0, 0, 4, 4}, 0}}},
      {"whole, converted", D3DFMT_R5G6B5, {{{0, 0, 4, 4}, 0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    Own(t);
    // Bytes per pixel: 2 for R5G6B5, and 4 for both 32-bit formats used here.
    const size_t bytes = c.format == D3DFMT_R5G6B5 ? 2 : 4;
    // Expected state of each texel, starting all false for the zeros of a fresh CPU copy. Each
    // lock's fill then overwrites its area, so later locks win.
    bool white[4][4] = {};
    for (const Lock& lock : c.locks) {
      const RECT& r = lock.area;
      const bool whole = r.left == 0 && r.top == 0 && r.right == 4 && r.bottom == 4;
      D3DLOCKED_RECT lr;
      // A lock of the whole level passes no rectangle; a partial lock passes its area.
      ASSERT_EQ(t->LockRect(0, &lr, whole ? nullptr : &r, 0), D3D_OK);
      for (LONG y = r.top; y < r.bottom; ++y) {
        // Rows are addressed from the rectangle's top, because pBits points at its top-left texel.
        std::memset(static_cast<uint8_t*>(lr.pBits) + size_t(y - r.top) * size_t(lr.Pitch), lock.fill,
                    size_t(r.right - r.left) * bytes);
        for (LONG x = r.left; x < r.right; ++x) white[y][x] = lock.fill != 0;
      }
      ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    }
    for (bool alpha : {false, true}) {
      ShowTexture(dev_, t, alpha);
      Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
      for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) {
          // Formats without alpha read as opaque once uploaded.
          const int a = c.format != D3DFMT_A8R8G8B8 || white[y][x] ? 255 : 0;
          EXPECT_EQ(Pixel(x, y), alpha ? Rgb(a, a, a) : (white[y][x] ? 0xFFFFFFu : 0u)) << x << "," << y;
        }
    }
  }
}

TEST_F(Resources, NewTexturesAndSurfacesOfEverySizeLockAsZerosAndKeepEveryByte) {
  // Small copies live on the heap, large ones in pages of their own, one of
  // them not a whole number of huge pages; each is made again after a fully
  // written one went, and must not show its bytes. A second pass takes the
  // large copies from a stretch reserved (and faulted in) ahead, too small
  // for all of them, so the later ones get their own pages again.
  struct Case {
    UINT width, height;
    D3DFORMAT format;
    UINT bytes;
  };
  // Each case's rowBytes is width times bytes per pixel. For example, 1000x700 X8R8G8B8 gives 4000
  // bytes per row and 2,800,000 bytes in all.
  const Case cases[] = {{64, 64, D3DFMT_A8R8G8B8, 4},
                        {512, 512, D3DFMT_A8R8G8B8, 4},
                        {1000, 700, D3DFMT_X8R8G8B8, 4},
                        {1024, 768, D3DFMT_R5G6B5, 2}};
  const auto makeEach = [&](const char* pass) {
    SCOPED_TRACE(pass);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
      const UINT rowBytes = c.width * c.bytes;
      // The second round creates its texture and surface after the first round's copies were
      // filled (0xA5 and 0x5A) and released. Its zero checks therefore catch memory handed back
      // still holding those bytes.
      for (int round = 0; round < 2; ++round) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        IDirect3DSurface9* s = nullptr;
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(c.width, c.height, c.format, D3DPOOL_SYSTEMMEM, &s, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_TRUE(AllZero(lr, rowBytes, c.height));
        Fill(lr, rowBytes, c.height, 0xA5);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // This is the last written byte: (height - 1) * Pitch + rowBytes - 1. For 64x64 A8R8G8B8
        // that is 63 * Pitch + 255. It checks that a read-only relock returns the data up to its
        // final byte.
        const auto* last = static_cast<const uint8_t*>(lr.pBits) + size_t(c.height - 1) * lr.Pitch + rowBytes - 1;
        EXPECT_EQ(*last, 0xA5);
        t->UnlockRect(0);
        ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
        EXPECT_TRUE(AllZero(lr, rowBytes, c.height));
        Fill(lr, rowBytes, c.height, 0x5A);
        s->UnlockRect();
        s->Release();
        t->Release();
      }
    }
  };
  makeEach("own pages");
  // 6 << 20 is 6,291,456 bytes. The 1000x700 level alone takes 2,800,000 and the 1024x768 R5G6B5
  // level 1,572,864, per texture and per surface.
  d3d9::ReserveLargeCopies(size_t(6) << 20);
  makeEach("reserved pages first");
}

// Pre-transformed position followed by a three-component texture coordinate. The field order must
// match kTex3Fvf.
struct Tex3Vertex {
  float x, y, z, rhw;
  float u, v, w;
};
// TEXCOORDSIZE3(0) makes set 0 three floats wide. The volume and cube draws need this to carry w
// or a direction.
constexpr DWORD kTex3Fvf = D3DFVF_XYZRHW | D3DFVF_TEX(1) | D3DFVF_TEXCOORDSIZE3(0);

TEST_F(Resources, VolumeAndCubeTexturesLockAndSampleTheirSlicesAndFaces) {
  PlainStates();
  IDirect3DVolumeTexture9* vol = nullptr;
  ASSERT_EQ(dev_->CreateVolumeTexture(2, 2, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol, nullptr),
            D3D_OK);
  Own(vol);
  D3DLOCKED_BOX lb;
  // A back of 5 exceeds the volume's depth of 4.
  D3DBOX bad{0, 0, 2, 2, 0, 5};
  EXPECT_EQ(vol->LockBox(0, &lb, &bad, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(vol->LockBox(0, &lb, nullptr, 0), D3D_OK);
  const DWORD slices[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // Slice z is filled with slices[z]. Each texel's offset is z * SlicePitch + y * RowPitch + x *
  // 4.
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(lb.pBits) + z * lb.SlicePitch + y * lb.RowPitch + x * 4,
                    &slices[z], 4);
  ASSERT_EQ(vol->UnlockBox(0), D3D_OK);
  ShowTexture(dev_, vol, false);
  // 2.5 / 4 = 0.625 lies at the centre of slice 2 of 4. Any filtering between slices then still
  // returns slice 2's blue alone.
  float w = (2 + 0.5f) / 4;  // the centre of slice 2
  std::vector<Tex3Vertex> q = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, w},
                               {15.5f, -0.5f, 0.5f, 1, 1, 0, w},
                               {-0.5f, 15.5f, 0.5f, 1, 0, 1, w},
                               {15.5f, 15.5f, 0.5f, 1, 1, 1, w}};
  ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, q, kTex3Fvf, 2), D3D_OK);
  EXPECT_EQ(Pixel(8, 8), 0x0000FFu);

  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(dev_->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
            D3D_OK);
  Own(cube);
  // Indexed in D3DCUBEMAP_FACES order: +X, -X, +Y, -Y, +Z, -Z.
  const DWORD faces[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  for (DWORD f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(f, 0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &faces[f], 4);
    ASSERT_EQ(cube->UnlockRect(f, 0), D3D_OK);
  }
  IDirect3DSurface9* face = nullptr;
  // NEGATIVE_Z is face 5, so its surface's first texel must hold faces[5]. Alpha is masked off
  // because the format is X8R8G8B8.
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(face->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  DWORD v;
  std::memcpy(&v, lr.pBits, 4);
  EXPECT_EQ(v & 0xFFFFFF, faces[5]);
  face->UnlockRect();
  face->Release();
  ShowTexture(dev_, cube, false);
  // Each row is the axis direction pointing at face f, in the same order as faces. A constant
  // direction per quad makes the whole quad sample that one face.
  const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    std::vector<Tex3Vertex> c;
    for (auto [x, y] : {std::pair{-0.5f, -0.5f}, {15.5f, -0.5f}, {-0.5f, 15.5f}, {15.5f, 15.5f}})
      c.push_back({x, y, 0.5f, 1, dirs[f][0], dirs[f][1], dirs[f][2]});
    ASSERT_EQ(Draw(D3DPT_TRIANGLESTRIP, c, kTex3Fvf, 2), D3D_OK);
    EXPECT_EQ(Pixel(8, 8), faces[f]) << "face " << f;
  }
}

TEST_F(Resources, BufferLocksUploadTheirRangeAndDrawsStayInsideTheBuffers) {
  PlainStates();
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                     kTLFvf, D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  Own(vb);
  void* p = nullptr;
  // Nine vertices exceed the eight-vertex buffer. An offset one byte past the end is refused even
  // with size 0.
  EXPECT_EQ(vb->Lock(0, 9 * sizeof(TLVertex), &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(8 * sizeof(TLVertex) + 1, 0, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  auto quad = [](float x0, float x1, DWORD c) {
    return std::vector<TLVertex>{{x0, -0.5f, 0, 1, c, 0, 0, 0},
                                 {x1, -0.5f, 0, 1, c, 0, 0, 0},
                                 {x0, 15.5f, 0, 1, c, 0, 0, 0},
                                 {x1, 15.5f, 0, 1, c, 0, 0, 0}};
  };
  // Offset 0 with size 0 locks the whole buffer. Quad a fills the left half red and quad b the
  // right half green.
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  auto a = quad(-0.5f, 7.5f, 0xFFFF0000), b = quad(7.5f, 15.5f, 0xFF00FF00);
  std::memcpy(p, a.data(), 4 * sizeof(TLVertex));
  std::memcpy(static_cast<uint8_t*>(p) + 4 * sizeof(TLVertex), b.data(), 4 * sizeof(TLVertex));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  // Only the second quad's colour changes, through a lock with an offset.
  auto c = quad(7.5f, 15.5f, 0xFF0000FF);
  // The returned pointer is already at the offset of 4 vertices, so the copy goes to p itself.
  ASSERT_EQ(vb->Lock(4 * sizeof(TLVertex), 4 * sizeof(TLVertex), &p, 0), D3D_OK);
  std::memcpy(p, c.data(), 4 * sizeof(TLVertex));
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  dev_->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  dev_->SetFVF(kTLFvf);
  // Each strip of 4 vertices makes 2 triangles: vertices 0 to 3 draw the left quad and 4 to 7 the
  // right one.
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFF0000u);
  EXPECT_EQ(Pixel(12, 2), 0x0000FFu);
  // Starting at vertex 5, two strip triangles need vertices 5 to 8, and vertex 8 lies past the
  // buffer.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
  // Primitive types run from 1 to 6, so 9 is refused, as is a draw of zero primitives above.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL);

  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_INDEX16,
                                    D3DPOOL_MANAGED, &ib, nullptr),
            D3D_OK);
  Own(ib);
  // The two triangles (0,1,2) and (2,1,3) cover a quad laid out in strip vertex order.
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  dev_->SetIndices(ib);
  // The clear makes the left half black again, so only the indexed draw can colour anything.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  // Base vertex 4 adds 4 to each index, so indices 0 to 3 address vertices 4 to 7, the blue right
  // quad.
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);  // second quad
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_EQ(Pixel(12, 2), 0x0000FFu);
  // With base 5, index 3 maps to vertex 8, past the buffer. Start index 1 with 2 triangles needs
  // indices 1 to 6, past the six stored. Base -1 maps index 0 below vertex 0.
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  dev_->SetIndices(nullptr);
  dev_->SetStreamSource(0, nullptr, 0, 0);
  // With the stream source unbound, even the draw that worked before is refused.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
}

TEST_F(Resources, BackBufferAndRenderTargetLocksSeeAndFeedRendering) {
  PlainStates();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1, 0);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DLOCKED_RECT lr;
  // One row of two pixels, (3, 4) and (4, 4); pBits points at (3, 4).
  RECT r{3, 4, 5, 5};
  ASSERT_EQ(bb->LockRect(&lr, &r, 0), D3D_OK);
  DWORD v;
  std::memcpy(&v, lr.pBits, 4);
  EXPECT_EQ(v & 0xFFFFFF, 0x000080u);  // the GPU's pixels were read first
  DWORD yellow = 0xFFFFFF00;
  std::memcpy(static_cast<uint8_t*>(lr.pBits) + 4, &yellow, 4);  // pixel (4, 4)
  ASSERT_EQ(bb->UnlockRect(), D3D_OK);
  // A right edge of 17 lies past the back buffer's width.
  RECT outside{0, 0, 17, 1};
  EXPECT_EQ(bb->LockRect(&lr, &outside, 0), D3DERR_INVALIDCALL);
  // The quad covers pixels 8 and 9. Pixel (3, 4), read but not written, must keep the clear
  // colour.
  Quad(7.5f, 7.5f, 9.5f, 9.5f, 0xFFFF0000);  // rendering keeps the software pixel
  EXPECT_EQ(Pixel(4, 4), 0xFFFF00u);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
  EXPECT_EQ(Pixel(3, 4), 0x000080u);
  // A discarding lock that writes one pixel keeps what was rendered since.
  Quad(11.5f, 11.5f, 13.5f, 13.5f, 0xFF00FF00);
  ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  // Row 2 and column 2 is pixel (2, 2). Only this pixel is written through the discarding lock.
  std::memcpy(static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch + 2 * 4, &yellow, 4);
  ASSERT_EQ(bb->UnlockRect(), D3D_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFFFF00u);
  EXPECT_EQ(Pixel(12, 12), 0x00FF00u);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000u);
  // The back buffer keeps no alpha: a clear's alpha and the alpha bytes a lock
  // writes read back as opaque, after a round trip through rendering.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000080, 1, 0);
  ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 5 * lr.Pitch + 6 * 4, 4);
  EXPECT_EQ(v, 0xFF000080u);
  const DWORD clearAlpha = 0x00FFFF00;
  // Writes yellow with alpha 0 at (6, 5). After a draw and a relock it must read back with alpha
  // 0xFF.
  std::memcpy(static_cast<uint8_t*>(lr.pBits) + 5 * lr.Pitch + 6 * 4, &clearAlpha, 4);
  ASSERT_EQ(bb->UnlockRect(), D3D_OK);
  Quad(11.5f, 11.5f, 13.5f, 13.5f, 0xFF00FF00);
  ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 5 * lr.Pitch + 6 * 4, 4);
  EXPECT_EQ(v, 0xFFFFFF00u);
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 12 * lr.Pitch + 12 * 4, 4);
  EXPECT_EQ(v, 0xFF00FF00u);
  ASSERT_EQ(bb->UnlockRect(), D3D_OK);
  bb->Release();

  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                &rt, nullptr),
            D3D_OK);
  Own(rt);
  IDirect3DSurface9* rts = nullptr, *old = nullptr;
  rt->GetSurfaceLevel(0, &rts);
  dev_->GetRenderTarget(0, &old);
  // The device then has no depth buffer for the rest of this test, including the final textured
  // draw.
  dev_->SetDepthStencilSurface(nullptr);
  ASSERT_EQ(dev_->SetRenderTarget(0, rts), D3D_OK);
  D3DVIEWPORT9 vp;
  // Setting render target 0 resets the viewport to the new target's 8x8 size.
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 8u);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030, 1, 0);
  ASSERT_EQ(rts->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // 7 * Pitch + 28 is the last pixel (7, 7). Unlike the back buffer, this A8R8G8B8 target keeps
  // the clear's alpha of 0x80.
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 7 * lr.Pitch + 28, 4);
  EXPECT_EQ(v, 0x80102030u);
  rts->UnlockRect();
  dev_->SetRenderTarget(0, old);
  old->Release();
  rts->Release();
  // The rendered texture samples as drawn.
  ShowTexture(dev_, rt, false);
  FullQuad(0xFFFFFFFF);
  // Sampling the render-target texture returns its cleared colour; the alpha is not part of the
  // comparison.
  EXPECT_EQ(Pixel(10, 10), 0x102030u);
}

TEST_F(Resources, StretchRectColorFillAndGetRenderTargetData) {
  PlainStates();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  D3DRECT corner{0, 0, 2, 2};
  // The back buffer becomes blue with a red 2x2 block at (0, 0).
  dev_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  IDirect3DSurface9* bb = nullptr;
  dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);

  // Into a render-target texture, doubling the 2x2 red corner to 4x4.
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                &rt, nullptr),
            D3D_OK);
  Own(rt);
  IDirect3DSurface9* rts = nullptr;
  rt->GetSurfaceLevel(0, &rts);
  // The whole 8x8 target is filled green, so pixels outside the stretched area stay green.
  ASSERT_EQ(dev_->ColorFill(rts, nullptr, 0xFF00FF00), D3D_OK);
  RECT src{0, 0, 2, 2}, dst{0, 0, 4, 4};
  // A 2x2 source into a 4x4 destination with point filtering doubles each pixel, so red covers (0,
  // 0) to (3, 3).
  ASSERT_EQ(dev_->StretchRect(bb, &src, rts, &dst, D3DTEXF_POINT), D3D_OK);
  RECT bad{0, 0, 20, 2};
  // The source's right edge of 20 exceeds the back buffer. A null destination surface is refused
  // as well.
  EXPECT_EQ(dev_->StretchRect(bb, &bad, rts, &dst, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->StretchRect(bb, nullptr, nullptr, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(rts->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto at = [&](int x, int y) {
    DWORD v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    return v & 0xFFFFFF;
  };
  // (3, 3) is the last doubled pixel. (4, 3) and (0, 4) lie just outside the destination and keep
  // the fill.
  EXPECT_EQ(at(3, 3), 0xFF0000u);
  EXPECT_EQ(at(4, 3), 0x00FF00u);
  EXPECT_EQ(at(0, 4), 0x00FF00u);
  rts->UnlockRect();
  rts->Release();

  // From a CPU-only surface into the back buffer; a 16-bit fill keeps 16-bit pixels.
  IDirect3DSurface9* plain = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &plain, nullptr),
            D3D_OK);
  Own(plain);
  RECT part{1, 1, 3, 3};
  // Red 0xFFFF0000 becomes 0xF800 in R5G6B5: all five red bits set, green and blue zero.
  ASSERT_EQ(dev_->ColorFill(plain, &part, 0xFFFF0000), D3D_OK);
  ASSERT_EQ(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint16_t px[2];
  // Row 1 starts at Pitch. px[0] is (0, 1), outside the fill, and px[1] is (1, 1), inside it.
  std::memcpy(px, static_cast<uint8_t*>(lr.pBits) + lr.Pitch, 4);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[1], 0xF800u);
  plain->UnlockRect();
  RECT to{8, 8, 12, 12};
  // With no source rectangle the whole 4x4 surface goes to the 4x4 area at (8, 8), so pixels copy
  // one to one. (9, 9) shows plain's (1, 1), and (8, 8) plain's unfilled (0, 0). (12, 12) lies
  // outside and keeps the blue clear.
  ASSERT_EQ(dev_->StretchRect(plain, nullptr, bb, &to, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(Pixel(9, 9), 0xFF0000u);
  EXPECT_EQ(Pixel(8, 8), 0u);
  EXPECT_EQ(Pixel(12, 12), 0x0000FFu);

  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                              nullptr),
            D3D_OK);
  Own(copy);
  ASSERT_EQ(dev_->GetRenderTargetData(bb, copy), D3D_OK);
  ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  DWORD v;
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 9 * lr.Pitch + 9 * 4, 4);
  // (9, 9) comes from the StretchRect above and (1, 1) from the red corner clear. Both must appear
  // in the copied data.
  EXPECT_EQ(v & 0xFFFFFF, 0xFF0000u);
  std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + 1 * lr.Pitch + 1 * 4, 4);
  EXPECT_EQ(v & 0xFFFFFF, 0xFF0000u);
  copy->UnlockRect();
  EXPECT_EQ(dev_->GetRenderTargetData(bb, plain), D3DERR_INVALIDCALL);  // size differs
  bb->Release();
}

TEST_F(Resources, LostDeviceResetsDefaultPoolAndKeepsManagedContents) {
  PlainStates();
  IDirect3DTexture9* managed = SolidTexture(0xFF00FF00);
  IDirect3DVertexBuffer9* kept = nullptr;  // a default-pool buffer the application keeps
  ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &kept, nullptr), D3D_OK);
  Own(kept);
  void* p;
  // Every byte of the default-pool buffer becomes 0xAB, so the read after Reset can show that the
  // contents were dropped.
  kept->Lock(0, 0, &p, 0);
  std::memset(p, 0xAB, 64);
  kept->Unlock();
  IDirect3DTexture9* def = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def,
                                nullptr),
            D3D_OK);

  ASSERT_TRUE(d3d9::MakeDeviceLost(dev_));
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  def->Release();  // what the engine does on loss
  D3DPRESENT_PARAMETERS pp = params_;
  // Reset is expected to succeed although kept, a default-pool buffer, is still referenced.
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  DWORD lighting = 0;
  dev_->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, DWORD(TRUE));  // states are back to their defaults

  ASSERT_EQ(kept->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
  // Byte 10 held 0xAB before the loss and must now read 0.
  EXPECT_EQ(static_cast<uint8_t*>(p)[10], 0u);  // default pool: empty again
  kept->Unlock();
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def,
                                nullptr),
            D3D_OK);
  Own(def);
  // Reset restored every state to its default, so the plain states are set again before drawing.
  PlainStates();
  ShowTexture(dev_, def, false);
  FullQuad(0xFFFFFFFF);
  // A new default-pool texture samples as zeros, while the managed one below keeps its green.
  EXPECT_EQ(Pixel(3, 3), 0u);
  ShowTexture(dev_, managed, false);  // managed: contents kept
  FullQuad(0xFFFFFFFF);
  EXPECT_EQ(Pixel(3, 3), 0x00FF00u);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // A null parameter block is refused even on a working device.
  EXPECT_EQ(dev_->Reset(nullptr), D3DERR_INVALIDCALL);
}

// Stands in for the GDI layer: its "drawing" writes one pixel.
struct FakeDc {
  // Pixel pointer, pitch and format that the provider's create callback receives.
  void* bits;
  INT pitch;
  D3DFORMAT format;
};
// The provider lambdas capture nothing, so they record their arguments and count releases through
// these globals.
FakeDc g_dc;
int g_released = 0;

TEST_F(Resources, DeviceContextsWorkOnTheCpuCopyAndUploadOnRelease) {
  PlainStates();
  IDirect3DTexture9* t = SolidTexture(0xFF000000);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
  HDC dc = nullptr;
  // The provider the program installed (the GDI layer's, when linked) is
  // put back at the end.
  struct PutBack {
    d3d9::SurfaceDcProvider installed;
    // The destructor restores the saved provider even when an ASSERT leaves the test early.
    ~PutBack() { d3d9::SetSurfaceDcProvider(&installed); }
  } putBack{d3d9::SetSurfaceDcProvider(nullptr)};
  EXPECT_EQ(s->GetDC(&dc), D3DERR_INVALIDCALL);  // no GDI layer installed
  d3d9::SurfaceDcProvider provider{
      [](void* bits, INT pitch, UINT, UINT, D3DFORMAT format) {
        // Writes yellow with alpha 0 at pixel (1, 1), one pitch plus 4 bytes in. The address of
        // g_dc stands in as the returned HDC.
        g_dc = {bits, pitch, format};
        DWORD yellow = 0x00FFFF00;  // GDI writes no alpha
        std::memcpy(static_cast<uint8_t*>(bits) + pitch + 4, &yellow, 4);
        return reinterpret_cast<HDC>(&g_dc);
      },
      [](HDC) { ++g_released; }};
  d3d9::SetSurfaceDcProvider(&provider);
  ASSERT_EQ(s->GetDC(&dc), D3D_OK);
  // The provider is given the surface's own format, here A8R8G8B8.
  EXPECT_EQ(g_dc.format, D3DFMT_A8R8G8B8);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // the DC holds the pixels
  // Any handle other than the one GetDC returned is refused, and the release callback is not run.
  EXPECT_EQ(s->ReleaseDC(reinterpret_cast<HDC>(&g_released)), D3DERR_INVALIDCALL);
  ASSERT_EQ(s->ReleaseDC(dc), D3D_OK);
  EXPECT_EQ(g_released, 1);
  // A second release of the same DC is refused and the counter stays at 1.
  EXPECT_EQ(s->ReleaseDC(dc), D3DERR_INVALIDCALL);
  s->Release();
  ShowTexture(dev_, t, false);
  // The quad covers pixels 0 and 1. (1, 1) must show the DC's yellow after the release uploaded
  // it, and (0, 0) the texture's black.
  Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(1, 1), 0xFFFF00u);
  EXPECT_EQ(Pixel(0, 0), 0u);

  IDirect3DTexture9* t16 = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t16, nullptr), D3D_OK);
  Own(t16);
  t16->GetSurfaceLevel(0, &s);
  EXPECT_EQ(s->GetDC(&dc), D3DERR_INVALIDCALL);  // not a GDI format
  s->Release();
}

TEST_F(Resources, DepthStencilTexturesAndSurfacesServeAsDepthBuffers) {
  PlainStates();
  IDirect3DTexture9* dt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, &dt,
                                nullptr),
            D3D_OK);
  Own(dt);
  IDirect3DTexture9* bad = nullptr;
  // A depth format without the depth-stencil usage in the managed pool is refused.
  EXPECT_EQ(dev_->CreateTexture(16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &bad, nullptr),
            D3DERR_INVALIDCALL);
  IDirect3DSurface9* ds = nullptr;
  dt->GetSurfaceLevel(0, &ds);
  D3DLOCKED_RECT lr;
  // Locking the depth texture's surface is refused.
  EXPECT_EQ(ds->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DSurface9* own = nullptr;
  ASSERT_EQ(dev_->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &own,
                                            nullptr),
            D3D_OK);
  Own(own);
  for (IDirect3DSurface9* surface : {ds, own}) {
    ASSERT_EQ(dev_->SetDepthStencilSurface(surface), D3D_OK);
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Depth is cleared to 0.5. The last arguments of 0.25 and 0.75 lie on either side of it, and
    // only the left half is expected to be drawn.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0xFFFFFFFF, 0, 0.25f);
    Quad(7.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF, 0, 0.75f);
    EXPECT_EQ(Pixel(2, 2), 0xFFFFFFu);
    EXPECT_EQ(Pixel(12, 2), 0u);
  }
  // The D16 surface left bound by the loop has no stencil bits, so a stencil clear is refused.
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0), D3DERR_INVALIDCALL);  // D16
  IDirect3DSurface9* colour = nullptr;
  dev_->GetRenderTarget(0, &colour);
  // A colour render target cannot serve as a depth buffer.
  EXPECT_EQ(dev_->SetDepthStencilSurface(colour), D3DERR_INVALIDCALL);
  colour->Release();
  ds->Release();
}

TEST_F(Resources, BadArgumentsAreRefusedWithInvalidCall) {
  IDirect3DTexture9* t = SolidTexture(0xFFFFFFFF);
  IDirect3DSurface9* s = nullptr;
  IDirect3DSurface9* out = nullptr;
  t->GetSurfaceLevel(0, &s);
  D3DMATRIX m{};
  D3DLIGHT9 light{};
  D3DVIEWPORT9 vp{};
  // Each call runs while the array is initialised, in the order listed. Only its result is kept,
  // for checking below.
  struct Case {
    const char* call;
    HRESULT result;
  } cases[] = {
      {"GetSurfaceLevel past the levels", t->GetSurfaceLevel(1, &out)},
      {"GetLevelDesc without output", t->GetLevelDesc(0, nullptr)},
      {"LockRect without output", t->LockRect(0, nullptr, nullptr, 0)},
      {"surface GetDesc without output", s->GetDesc(nullptr)},
      {"surface UnlockRect unlocked", s->UnlockRect()},
      {"SetTransform of no matrix", dev_->SetTransform(D3DTS_VIEW, nullptr)},
      {"SetTransform of an unknown state", dev_->SetTransform(100, &m)},
      {"SetLight of no light", dev_->SetLight(0, nullptr)},
      {"SetLight of type 0", dev_->SetLight(0, &light)},
      {"SetMaterial of none", dev_->SetMaterial(nullptr)},
      {"SetViewport of none", dev_->SetViewport(nullptr)},
      {"SetViewport of zero size", dev_->SetViewport(&vp)},
      {"SetRenderState past the states", dev_->SetRenderState(D3DRS_COUNT, 0)},
      {"SetTextureStageState of stage 8", dev_->SetTextureStageState(8, D3DTSS_COLOROP, 1)},
      {"SetSamplerState of sampler 8", dev_->SetSamplerState(8, D3DSAMP_MINFILTER, 1)},
      {"SetTexture of stage 8", dev_->SetTexture(8, t)},
      {"SetClipPlane 1", dev_->SetClipPlane(1, &m.m[0][0])},
      {"SetRenderTarget 1", dev_->SetRenderTarget(1, s)},
      {"SetRenderTarget of a plain texture level", dev_->SetRenderTarget(0, s)},
      {"ColorFill of nothing", dev_->ColorFill(nullptr, nullptr, 0)},
      {"StretchRect onto itself", dev_->StretchRect(s, nullptr, s, nullptr, D3DTEXF_NONE)},
      {"SetVertexShader of a shader", dev_->SetVertexShader(reinterpret_cast<IDirect3DVertexShader9*>(8))},
      {"CreateVertexBuffer of 0 bytes", dev_->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, nullptr, nullptr)},
      {"CreateIndexBuffer of a colour format", dev_->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr)},
      {"CreateOffscreenPlainSurface managed", dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &out, nullptr)},
      {"CreateDepthStencilSurface of a colour format", dev_->CreateDepthStencilSurface(4, 4, D3DFMT_X8R8G8B8, 0, 0, FALSE, &out, nullptr)},
      {"CreateCubeTexture of edge 0", dev_->CreateCubeTexture(0, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr)},
      {"EndScene outside a scene", dev_->EndScene()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.call;
  // Every call given &out failed, so out must still be null.
  EXPECT_EQ(out, nullptr);
  s->Release();
  IDirect3DTexture9* huge = nullptr;
  // A width of 100000 is reported as out of video memory rather than as an invalid call.
  EXPECT_EQ(dev_->CreateTexture(100000, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &huge, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
}

TEST_F(Resources, ResourcesThatOutliveTheirDeviceFailSafely) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  dev_->SetTexture(0, t);
  dev_->SetStreamSource(0, vb, 0, 16);
  // The bound texture and stream source, and the references the test holds, do not keep the device
  // alive: its count reaches 0.
  EXPECT_EQ(dev_->Release(), 0u);
  // Clears the fixture's pointer to the released device.
  dev_ = nullptr;
  D3DLOCKED_RECT lr;
  void* p;
  // Each resource refuses work once its device is gone, and GetDevice returns an error instead of
  // a device.
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DDevice9* owner = nullptr;
  EXPECT_EQ(t->GetDevice(&owner), D3DERR_INVALIDCALL);
  // Each resource still frees itself, reaching a count of 0.
  EXPECT_EQ(t->Release(), 0u);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(bb->Release(), 0u);
}

}  // namespace
}  // namespace d3d9_test
