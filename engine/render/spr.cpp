#include "engine/render/spr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/config.h"
#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dd_surface.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/surface.h"
#include "engine/render/texture_stage.h"

CSpriteHost::~CSpriteHost() = default;
std::unique_ptr<Halvane::CDirectDrawSurface> CSpriteHost::NewTileSurface(int32_t) { return nullptr; }

namespace {

CSpriteHost* g_host = nullptr;

// The library's state: started or not, and the layout it was started with.
bool g_started = false;
SprPixelDescription g_description;

// The buffer a load is filling: reads into it never pass its end, even when
// the file grew after its size was taken.
struct LoadBuffer {
  uint8_t* begin = nullptr;
  size_t size = 0;
} g_loadBuffer;

constexpr int32_t kReadChunk = 256000;
constexpr int32_t kLargestWorkSide = 256;
constexpr int32_t kKeyHideSprites = 20;  // "t"
constexpr int32_t kKeyNoBlending = 48;   // "b"

// Render-state indices of the engine.
constexpr int32_t kAddressClamp = 2;
constexpr int32_t kFilterPoint = 1;
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kOpSelectArg1 = 1;
constexpr int32_t kOpModulate = 3;
constexpr int32_t kFactorOne = 1;
constexpr int32_t kFactorSourceAlpha = 7;
constexpr int32_t kFactorInverseSourceAlpha = 9;
constexpr int32_t kBlendAdd = 0;

CSpriteHost* FilesOf(void* user) { return static_cast<CSpriteHost*>(user); }

bool HandleOf(intptr_t value, int32_t* handle) {
  if (value <= 0 || value > INT32_MAX) return false;
  *handle = int32_t(value);
  return true;
}

// The bytes left from the current position; -1 for an unknown handle.
int64_t RestOfFile(CSpriteHost& files, int32_t handle) {
  int64_t size = 0, position = 0;
  if (!files.GetExtent(handle, &size, &position)) return -1;
  return std::max<int64_t>(size - position, 0);
}

bool DeveloperKeyDown(int32_t key) { return GetCoreConfig()->IsDevMode() && IsKeyDown(key); }

// Interface coordinates to display pixels, truncated. Without a usable
// interface size the coordinate is kept.
int32_t ScaleCoordinate(int32_t value, float screen, float interface) {
  if (!(interface > 0.0f) || !std::isfinite(screen)) return value;
  const double scaled = std::trunc(double(value) * double(screen) / double(interface));
  return int32_t(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

int32_t WorkSide(int32_t size) {
  for (int32_t side = 16; side < kLargestWorkSide; side *= 2)
    if (size < side) return side;
  return kLargestWorkSide;
}

// Tiles kept between frames. A sprite drawn again with the same pixels (its
// content number), frame, place and clip writes the same tile: the texture
// that holds it from an earlier draw is drawn again, without writing the
// tile nor sending it to the device. Menus, buttons and still pictures are
// drawn every frame, unchanged; an animation writes a new tile per frame
// into the least recently drawn texture of its side. Main thread only.
struct TileKey {
  uint64_t content = 0;
  int32_t frame = 0, x = 0, y = 0, side = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the clip
  int32_t tileX = 0, tileY = 0;
  bool operator==(const TileKey&) const = default;
};
struct KeptTile {
  TileKey key;
  std::unique_ptr<Halvane::CDirectDrawSurface> surface;
  uint64_t used = 0;
};
// Up to 48 tiles: 12 MB of textures when all are of the largest side.
constexpr size_t kMaxKeptTiles = 48;
std::vector<KeptTile> g_keptTiles;
uint64_t g_tileClock = 0;
uint64_t g_lastContent = 0;

// The texture for the tile and whether it already holds it; null when the
// host keeps no tiles.
Halvane::CDirectDrawSurface* KeptTileFor(CSpriteHost& host, const TileKey& key, bool* holds) {
  *holds = false;
  KeptTile* reuse = nullptr;
  for (KeptTile& kept : g_keptTiles) {
    if (kept.key == key) {
      kept.used = ++g_tileClock;
      *holds = true;
      return kept.surface.get();
    }
    if (kept.key.side == key.side && (!reuse || kept.used < reuse->used)) reuse = &kept;
  }
  if (g_keptTiles.size() < kMaxKeptTiles || !reuse) {
    std::unique_ptr<Halvane::CDirectDrawSurface> surface = host.NewTileSurface(key.side);
    if (!surface || !surface->GetTexture() || surface->width < key.side || surface->height < key.side) return nullptr;
    if (g_keptTiles.size() >= kMaxKeptTiles) {
      // Full, and none of this side: the least recently drawn goes.
      auto oldest = std::min_element(g_keptTiles.begin(), g_keptTiles.end(),
                                     [](const KeptTile& a, const KeptTile& b) { return a.used < b.used; });
      g_keptTiles.erase(oldest);
    }
    g_keptTiles.push_back(KeptTile{key, std::move(surface), 0});
    reuse = &g_keptTiles.back();
  }
  reuse->key = key;
  reuse->used = ++g_tileClock;
  return reuse->surface.get();
}

// A kept texture that could not be written holds no tile.
void ForgetTileOf(const Halvane::CDirectDrawSurface* surface) {
  for (KeptTile& kept : g_keptTiles)
    if (kept.surface.get() == surface) kept.key = TileKey{};
}

// The kept tiles' textures go before the device or the host that made them.
void ForgetKeptTiles() { g_keptTiles.clear(); }

}  // namespace

void SetSpriteHost(CSpriteHost* host) {
  if (host != g_host) ForgetKeptTiles();
  g_host = host;
}
CSpriteHost* GetSpriteHost() { return g_host; }

SprPixelDescription MakeSprPixelDescription(CPixelFormat format) {
  SprPixelDescription d;
  const uint32_t green = format.GetMask(1);
  if (format.GetBitsPerPixel() == 32) d.bytes[0] = 2;
  else d.bytes[0] = CountMaskBits(green) == 6 ? 0 : 1;
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t mask = format.GetMask(channel);
    d.bytes[1 + 2 * channel] = uint8_t(MaskShift(mask));
    d.bytes[2 + 2 * channel] = uint8_t(8 - int32_t(CountMaskBits(mask)));
  }
  return d;
}

void InitializeSprLib() {
  if (g_started) return;
  g_description = MakeSprPixelDescription(g_host ? g_host->GetDisplayFormat() : CPixelFormat());
  if (Spr_Init(SPR_LIB_VERSION, g_description.bytes, 0) != SPR_OK)
    LogMessage(
        "Erreur( InitializeSprLib ) : Erreur initialisation lib de sprite( les Dlls doivent être à coté de "
        "l'EXE !\n");
  if (Spr_FileFonction(&CSpr::OpenSpriteCB, &CSpr::ReadSpriteCB, &CSpr::CloseSpriteCB, g_host) != SPR_OK)
    LogMessage("Erreur( InitializeSprLib ) : Erreur initialisation callback fichier !\n");
  g_started = true;
}

void ReleaseSprLib() {
  ForgetKeptTiles();
  if (!g_started) return;
  Spr_Release();
  g_started = false;
}

bool IsSprLibStarted() { return g_started; }

// ---- File callbacks -------------------------------------------------------------------

intptr_t CSpr::OpenSpriteCB(const char* name, void* user) {
  const int32_t handle = FilesOf(user) && name ? FilesOf(user)->Open(name, "rb") : 0;
  if (handle <= 0) {
    LogMessage("Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !\n");
    return 0;
  }
  return handle;
}

int32_t CSpr::ReadSpriteCB(intptr_t value, void* buffer, int32_t size, void* user) {
  CSpriteHost* files = FilesOf(user);
  int32_t handle = 0;
  if (!files || !buffer || size < 0 || !HandleOf(value, &handle)) return 0;
  const int64_t rest = RestOfFile(*files, handle);
  if (rest < 0) return 0;
  int64_t wanted = size == 0 ? std::min<int64_t>(rest, INT32_MAX) : size;
  auto* out = static_cast<uint8_t*>(buffer);
  const LoadBuffer& load = g_loadBuffer;
  if (out >= load.begin && out < load.begin + load.size)
    wanted = std::min<int64_t>(wanted, int64_t(load.begin + load.size - out));
  int64_t done = 0;
  while (done < wanted) {
    files->BeforeReadChunk();
    const int32_t chunk = int32_t(std::min<int64_t>(wanted - done, kReadChunk));
    const int32_t got = files->Read(handle, out + done, chunk);
    if (got <= 0) break;
    done += std::min(got, chunk);
  }
  return int32_t(done);
}

int32_t CSpr::CloseSpriteCB(intptr_t value, void* user) {
  int32_t handle = 0;
  if (!FilesOf(user) || !HandleOf(value, &handle)) return -1;
  return FilesOf(user)->Close(handle);
}

// ---- CSpr -------------------------------------------------------------------------------

CSpr::CSpr() { Renew(); }

CSpr::~CSpr() { CSpr::Release(); }

void CSpr::Renew() { m_content = ++g_lastContent; }

void CSpr::Release() {
  Renew();
  m_data.reset();
  m_path[0] = '\0';
  m_frameCount = 0;
}

std::unique_ptr<uint8_t[]> LoadSpriteLibraryFile(const char* path, int32_t (*load)(const char*, void*),
                                                 int32_t& frameCount, char (&pathCopy)[CSpr::kMaxPath]) {
  frameCount = 0;
  pathCopy[0] = '\0';
  if (!path || !g_host || !load) return nullptr;
  const int32_t handle = g_host->Open(path, "rb");
  if (handle <= 0) return nullptr;
  const int64_t size = RestOfFile(*g_host, handle);
  g_host->Close(handle);
  if (size <= 0 || size > INT32_MAX) return nullptr;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size)]);
  if (!data) return nullptr;
  g_loadBuffer = {data.get(), size_t(size)};
  const int32_t result = load(path, data.get());
  g_loadBuffer = {};
  if (result != SPR_OK) return nullptr;
  if (g_host && g_host->IsHardware()) {
    if (g_host->GetDisplayFormat().GetBitsPerPixel() == 32) Spr_TexturePal32(data.get());
    else Spr_TexturePal16(data.get());
  }
  frameCount = Spr_GetNb(data.get());
  if (frameCount <= 0) {
    frameCount = 0;
    return nullptr;
  }
  std::strncpy(pathCopy, path, CSpr::kMaxPath - 1);
  pathCopy[CSpr::kMaxPath - 1] = '\0';
  return data;
}

bool CSpr::Load(const char* path) {
  // Every failure leaves the sprite empty, the old data included.
  Release();
  m_data = LoadSpriteLibraryFile(path, Spr_Load, m_frameCount, m_path);
  Renew();
  m_transparency = kOpaque;
  return m_data != nullptr;
}

void CSpr::SetTransparency(int32_t level) {
  if (level >= 0 && level <= kOpaque) m_transparency = level;
}

void CSpr::SetClip(int32_t right, int32_t bottom, int32_t left, int32_t top) {
  m_clip[kClipRight] = right;
  m_clip[kClipBottom] = bottom;
  m_clip[kClipLeft] = left;
  m_clip[kClipTop] = top;
}

void CSpr::SetFrameOffset(int32_t dx, int32_t dy, int32_t frame) {
  if (!HasFrame(frame)) return;
  Spr_Modoff(m_data.get(), dx, dy, frame);
  Renew();
}

void CSpr::GetZone(Halvane::CSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone) const {
  if (!HasFrame(frame) || !surface || !zone) return;
  int32_t info[4] = {};
  if (Spr_Gett(m_data.get(), frame, info) != SPR_OK) return;
  SprTarget record;
  record.pixels = reinterpret_cast<void*>(intptr_t(info[2]));
  record.pitch = info[3];
  record.top = -info[1];
  record.bottom = surface->height + info[1];
  record.left = -info[0];
  record.right = surface->width + info[0];
  if (g_host && g_host->IsHardware()) {
    const CSpriteCameraSizes c = g_host->GetCameraSizes();
    Spr_zonetexture(m_data.get(), &record, ScaleCoordinate(x, c.screenWidth, c.interfaceWidth),
                    ScaleCoordinate(y, c.screenHeight, c.interfaceHeight), frame, zone);
  } else {
    Spr_Getz(m_data.get(), &record, x, y, frame, zone);
  }
}

bool CSpr::Collision(Halvane::CSurface*, int32_t pointX, int32_t pointY, int32_t x, int32_t y,
                     int32_t frame) const {
  if (!HasFrame(frame)) return false;
  return Spr_Collision(m_data.get(), SprPoint{pointX, pointY}, x, y, frame) == 1;
}

bool SprLibraryWrites(const Halvane::CSurface& surface) {
  const uint32_t layoutBytes = g_description.bytes[0] == 2 ? 4 : 2;
  return surface.BytesPerPixel() == layoutBytes;
}

SprTarget CSpr::ClipTarget(const Halvane::CSurface& surface) const {
  SprTarget t;
  t.top = std::max(m_clip[kClipTop], 0);
  t.left = std::max(m_clip[kClipLeft], 0);
  t.bottom = m_clip[kClipBottom] < 0 ? surface.height : m_clip[kClipBottom];
  t.right = m_clip[kClipRight] < 0 ? surface.width : m_clip[kClipRight];
  return t;
}

void CSpr::Draw(Halvane::CSurface* surface, int32_t x, int32_t y, int32_t frame, uint8_t locked, float depth) const {
  if (!HasFrame(frame) || !surface) return;
  if (g_host && g_host->IsHardware()) DrawHardware(*g_host, *surface, x, y, frame, depth);
  else DrawSoftware(*surface, x, y, frame, locked != 0);
}

void CSpr::DrawSoftware(Halvane::CSurface& surface, int32_t x, int32_t y, int32_t frame, bool locked) const {
  if (!SprLibraryWrites(surface)) return;
  if (!locked) {
    surface.flags |= Halvane::CSurface::kLockWrite;
    surface.VirtualLock(0);
  }
  SprTarget target = ClipTarget(surface);
  // The clip never reaches past the surface, whatever the sprite's clip says.
  target.right = std::min(target.right, surface.width);
  target.bottom = std::min(target.bottom, surface.height);
  target.pixels = surface.data;
  target.pitch = surface.pitch;
  if (target.pixels) {
    if (m_transparency == kOpaque) Spr_Aff(m_data.get(), &target, x, y, frame);
    else Spr_AffTrs(m_data.get(), &target, x, y, frame, m_transparency);
  }
  if (!locked) {
    surface.flags &= Halvane::CSurface::kKeepMask;
    surface.VirtualUnlock();
  }
}

void CSpr::DrawHardware(CSpriteHost& host, const Halvane::CSurface& surface, int32_t x, int32_t y, int32_t frame,
                        float depth) const {
  if (DeveloperKeyDown(kKeyHideSprites)) return;
  const CSpriteCameraSizes c = host.GetCameraSizes();
  x = ScaleCoordinate(x, c.screenWidth, c.interfaceWidth);
  y = ScaleCoordinate(y, c.screenHeight, c.interfaceHeight);
  const SprTarget clip = ClipTarget(surface);
  SprZone zone;
  Spr_zonetexture(m_data.get(), &clip, x, y, frame, &zone);
  const int32_t size = std::max(zone.w, zone.h);
  if (size < kLargestWorkSide) {
    Halvane::CDirectDrawSurface* work = nullptr;
    DrawTile(host, work, WorkSide(size), clip, zone, x, y, frame, depth);
    return;
  }
  // Tiles not kept share one work surface.
  Halvane::CDirectDrawSurface* work = nullptr;
  const int32_t columns = (zone.w + kLargestWorkSide - 1) / kLargestWorkSide;
  const int32_t rows = (zone.h + kLargestWorkSide - 1) / kLargestWorkSide;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < columns; ++i) {
      SprZone tile;
      tile.x = zone.x + kLargestWorkSide * i;
      tile.y = zone.y + kLargestWorkSide * j;
      tile.w = std::min(zone.w - kLargestWorkSide * i, kLargestWorkSide);
      tile.h = std::min(zone.h - kLargestWorkSide * j, kLargestWorkSide);
      if (tile.w <= 0 || tile.h <= 0) continue;
      SprTarget tileClip = clip;
      tileClip.left = std::max(clip.left, tile.x);
      tileClip.top = std::max(clip.top, tile.y);
      tileClip.right = std::min(clip.right, tileClip.left + kLargestWorkSide);
      tileClip.bottom = std::min(clip.bottom, tileClip.top + kLargestWorkSide);
      DrawTile(host, work, kLargestWorkSide, tileClip, tile, x, y, frame, depth);
    }
  }
}

void CSpr::DrawTile(CSpriteHost& host, Halvane::CDirectDrawSurface*& shared, int32_t side, const SprTarget& clip,
                    const SprZone& tile, int32_t x, int32_t y, int32_t frame, float depth) const {
  const TileKey key{m_content, frame, x, y, side, clip.left, clip.top, clip.right, clip.bottom, tile.x, tile.y};
  bool holds = false;
  Halvane::CDirectDrawSurface* work = KeptTileFor(host, key, &holds);
  if (!work) {
    if (!shared) shared = host.GetWorkSurface(side);
    work = shared;
  }
  if (!work || !work->GetTexture() || work->width < side || work->height < side) return;
  if (!holds) {
    work->LockViewport(nullptr);
    if (work->data) {
      SprTarget target = clip;
      target.pixels = work->data;
      target.pitch = work->pitch;
      Spr_AffTexture(m_data.get(), &target, x, y, frame);
    } else {
      ForgetTileOf(work);
    }
    work->UnlockViewport(nullptr);
  }
  if (tile.w <= 0 || tile.h <= 0) return;

  PushRenderState(false);
  SetTexture(0, work->GetTexture());
  SetTextureAddress(0, kAddressClamp, kAddressClamp, kAddressClamp);
  SetTextureFilter(0, kFilterPoint, kFilterPoint, kFilterPoint);
  SetCullMode(0);
  SetDepthTest(depth != 0.0f ? 1 : 0);
  SetDepthWrite(false);
  SetColorOverride(true);
  SetBlend(true);
  if (m_transparency == kOpaque) {
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureCombine(0, kArgTexture, kOpSelectArg1, kArgCurrent, kArgTexture, kOpModulate, kArgCurrent);
    SetBlendFunc(kFactorOne, kBlendAdd, kFactorInverseSourceAlpha);
  } else {
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, float(8 * m_transparency + 7) / 255.0f));
    SetTextureCombine(0, kArgTexture, kOpModulate, kArgCurrent, kArgTexture, kOpModulate, kArgCurrent);
    SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
  }
  if (DeveloperKeyDown(kKeyNoBlending)) SetBlend(false);

  const float u = float(tile.w) / float(side), v = float(tile.h) / float(side);
  const float left = float(tile.x) - 0.5f, top = float(tile.y) - 0.5f;
  const float right = float(tile.x + tile.w - 1) + 0.5f, bottom = float(tile.y + tile.h - 1) + 0.5f;
  Begin(kPrimitiveTriangleFan);
  TexCoord(0, 0.0f, 0.0f);
  Vertex(left, top, depth);
  TexCoord(0, u, 0.0f);
  Vertex(right, top, depth);
  TexCoord(0, u, v);
  Vertex(right, bottom, depth);
  TexCoord(0, 0.0f, v);
  Vertex(left, bottom, depth);
  End();
  PopRenderState();
}
