// The engine's side of the sprite library: starting and stopping it with the
// display's pixel layout and the file callbacks, and CSpr, one loaded sprite
// file drawn into a locked software surface or, with hardware rendering,
// through the core's work textures as textured quads.
//
// What the wrappers need of the application core comes through one host the
// core implements and installs before it starts the library (its file
// manager, the display, the cameras and the work surfaces). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/watch.h"
#include "engine/render/pixel_format.h"
#include "platform/sprite/sprite.h"

namespace Halvane {
class CSurface;
class CDirectDrawSurface;
}  // namespace Halvane
class CItem;

// The screen and interface cameras' sizes: hardware drawing scales interface
// coordinates by screen / interface.
struct CSpriteCameraSizes {
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float interfaceWidth = 0.0f;
  float interfaceHeight = 0.0f;
};

// The core as the sprite wrappers use it: its file manager, through which
// the sprite library reads (handles are above 0; 0 is never a handle), and
// its display, cameras and work surfaces.
class CSpriteHost {
 public:
  virtual ~CSpriteHost();

  // ---- Files.

  // Opens the file (archive entry or loose file) with the mode; 0 when it
  // cannot be opened, and then nothing stays open.
  virtual int32_t Open(const char* name, const char* mode) = 0;
  // Closes the handle; the close's result (0 when it was open).
  virtual int32_t Close(int32_t handle) = 0;
  // The file's size and the current read position (a loose file: its length;
  // an archive entry: its stored size and position). False for an unknown
  // handle.
  virtual bool GetExtent(int32_t handle, int64_t* size, int64_t* position) = 0;
  // Reads up to count bytes at the current position; the number read, 0 at
  // the end, on failure or for an unknown handle.
  virtual int32_t Read(int32_t handle, void* buffer, int32_t count) = 0;
  // Called before every chunk of a sprite read: when the core has a current
  // decor, it updates that decor's ambient sounds, so long reads do not
  // starve them.
  virtual void BeforeReadChunk() = 0;

  // ---- Display.

  // The display's pixel format: the layout software draws use, and with
  // hardware rendering the choice of the texture palette preparation.
  virtual CPixelFormat GetDisplayFormat() = 0;
  // Set: sprites are drawn through the work textures and the device.
  virtual bool IsHardware() = 0;
  virtual CSpriteCameraSizes GetCameraSizes() = 0;
  // A texture-backed work surface of the smallest square side (16, 32, 64,
  // 128 or 256) that holds the size; the core rotates through a few of each
  // side. Null when it has none.
  virtual Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size) = 0;
  // A new texture-backed surface of the side (16 to 256) the sprite
  // wrappers keep to themselves, to hold a drawn tile from one frame to the
  // next; null (the default) when the host makes none, and tiles are then
  // written into the work surfaces at every draw.
  virtual std::unique_ptr<Halvane::CDirectDrawSurface> NewTileSurface(int32_t side);
};

// The installed host (not owned); null until the core installs it. A null
// argument removes the installed one.
void SetSpriteHost(CSpriteHost* host);
CSpriteHost* GetSpriteHost();

// The seven bytes Spr_Init takes for a display format: the mode (2 for 32
// bits per pixel, else 0 when the green mask has exactly six bits, else 1),
// then the shift and 8 - bits of the red, green and blue masks.
struct SprPixelDescription {
  uint8_t bytes[7] = {};
};
SprPixelDescription MakeSprPixelDescription(CPixelFormat format);

// Starts the library once: the description of the host's display format and
// the file callbacks over the installed file access. Failures are logged and
// the library counts as started anyway; a later call does nothing until
// ReleaseSprLib. The host and the file access must be installed first.
void InitializeSprLib();
// Stops a started library.
void ReleaseSprLib();
// Whether the library, in the pixel layout it was started with, writes
// pixels of the surface's size: a surface made under another display
// format (before a rebuild changed it) would be written past its rows.
bool SprLibraryWrites(const Halvane::CSurface& surface);
bool IsSprLibStarted();

class CSpr {
 public:
  static constexpr size_t kMaxPath = 260;  // with the terminator
  static constexpr int32_t kOpaque = 31;

  // Clip rectangle indices; a negative value stands for the target surface's
  // edge (right: its width, bottom: its height, left and top: 0).
  enum : int { kClipRight = 0, kClipBottom = 1, kClipLeft = 2, kClipTop = 3 };

  CSpr();
  virtual ~CSpr();
  CSpr(const CSpr&) = delete;
  CSpr& operator=(const CSpr&) = delete;

  // Frees the data, empties the path, no frames.
  virtual void Release();

  // Reads the file through the installed file access; true when it is loaded
  // and has at least one frame. A failure leaves the sprite empty.
  bool Load(const char* path);

  // Levels 0 to 31 (31 opaque); other values are ignored.
  void SetTransparency(int32_t level);
  // Draws the frame with this offset instead of the one stored in the file;
  // nothing for a frame out of range.
  void SetFrameOffset(int32_t dx, int32_t dy, int32_t frame);
  int32_t GetTransparency() const { return m_transparency; }

  // The rectangle the frame covers when drawn at (x, y) on the surface;
  // nothing is written when nothing is loaded or the frame is out of range.
  void GetZone(Halvane::CSurface* surface, int32_t x, int32_t y, int32_t frame, SprZone* zone) const;
  // Draws the frame at (x, y). Software: into the surface, locked here unless
  // `locked`. Hardware: the surface gives the display-space clip, and the
  // quads are drawn at the depth (0: no depth test).
  void Draw(Halvane::CSurface* surface, int32_t x, int32_t y, int32_t frame, uint8_t locked, float depth) const;
  // True when the point hits a drawn pixel of the frame drawn at (x, y).
  bool Collision(Halvane::CSurface* surface, int32_t pointX, int32_t pointY, int32_t x, int32_t y,
                 int32_t frame) const;

  void SetClip(int32_t right, int32_t bottom, int32_t left, int32_t top);
  const int32_t* GetClip() const { return m_clip; }

  bool IsLoaded() const { return m_data != nullptr; }
  const void* GetData() const { return m_data.get(); }
  const char* GetPath() const { return m_path; }
  int32_t GetFrameCount() const { return m_frameCount; }
  // The scene item (panorama or fixed view) the sprite is shown in; null
  // once that item is gone.
  CItem* GetSceneItem() const { return m_sceneItemWatch.Get() ? m_sceneItem : nullptr; }
  // Item is CItem, complete where this is called.
  template <class Item>
  void SetSceneItem(Item* item) {
    m_sceneItem = item;
    m_sceneItemWatch = item;
  }

  // The library's file callbacks; the user value is the installed file access.
  static intptr_t OpenSpriteCB(const char* name, void* user);
  static int32_t ReadSpriteCB(intptr_t handle, void* buffer, int32_t size, void* user);
  static int32_t CloseSpriteCB(intptr_t handle, void* user);

 private:
  bool HasFrame(int32_t frame) const { return m_data && frame >= 0 && frame < m_frameCount; }
  SprTarget ClipTarget(const Halvane::CSurface& surface) const;
  void DrawSoftware(Halvane::CSurface& surface, int32_t x, int32_t y, int32_t frame, bool locked) const;
  void DrawHardware(CSpriteHost& host, const Halvane::CSurface& surface, int32_t x, int32_t y, int32_t frame,
                    float depth) const;
  // Draws one tile of the frame through a texture of the side: one the
  // sprite wrappers kept that still holds this very tile, else one written
  // now (without kept tiles, the work surface `shared`, taken from the host
  // at the sprite's first tile).
  void DrawTile(CSpriteHost& host, Halvane::CDirectDrawSurface*& shared, int32_t side, const SprTarget& clip,
                const SprZone& tile, int32_t x, int32_t y, int32_t frame, float depth) const;
  // A new number for the sprite's pixels: every load, release and offset
  // change draws other tiles than before.
  void Renew();

  std::unique_ptr<uint8_t[]> m_data;
  char m_path[kMaxPath] = {};
  int32_t m_frameCount = 0;
  int32_t m_transparency = kOpaque;
  // Answered only while the watch on the same item holds.
  CItem* m_sceneItem = nullptr;
  CWatch<CWatchTarget> m_sceneItemWatch;
  int32_t m_clip[4] = {-1, -1, -1, -1};
  uint64_t m_content = 0;  // see Renew; never reused in a run
};

// Reads a sprite or sprite-world file whole through the installed file
// access with the library's loader (Spr_Load or Spw_Load) and, with hardware
// rendering, prepares its palette for the display depth. The data, its
// frame count and a copy of the path; null (0 frames, an empty path) when
// the file does not load or has no frame.
std::unique_ptr<uint8_t[]> LoadSpriteLibraryFile(const char* path, int32_t (*load)(const char*, void*),
                                                 int32_t& frameCount, char (&pathCopy)[CSpr::kMaxPath]);
