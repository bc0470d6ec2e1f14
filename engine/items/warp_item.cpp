/*
 * Shows a panorama as six textured faces of a large cube around the camera, and steers that
 * camera. Loading reads the faces from a JP6 file or from six TGA files. Hardware hosts load them
 * into device textures; software hosts load them into memory surfaces that are copied to textures
 * when drawn. Released textures are kept as spares for reuse. Each update runs, in order: a camera
 * track, shake, roll, mouse recording, space drift, a smooth turn toward a target view, and mouse
 * steering of the view frame, which the drawn camera then follows halfway. The steering settings
 * are statics shared by every panorama. The face table saves and restores the dirty pixel runs of
 * the faces.
 */
#include "engine/items/warp_item.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <numbers>
#include <thread>

#include "engine/base/input_recorder.h"
#include "engine/base/log.h"
#include "engine/base/watch.h"
#include "engine/files/file_manager.h"
#include "engine/items/items_seams.h"
#include "engine/items/loader.h"
#include "engine/items/render_indices.h"
#include "engine/math3d/matrix.h"
#include "engine/math3d/rotation.h"
#include "engine/math3d/screen_bounds.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/render/tga.h"
#include "engine/scene3d/scene_database.h"
#include "engine/script/script_manager.h"
#include "engine/video/jp6_loader.h"
#include "engine/world/panorama_view.h"

using namespace items;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kCube = 10000.0f;
constexpr float kInsetLow = 1.0f / 512.0f;
constexpr float kInsetHigh = 1.0f - 1.0f / 512.0f;
constexpr uint32_t kFaceTextureFlags = 0x11;
constexpr int32_t kMaxFaceSize = 4096;
constexpr uint32_t kWarpHiddenGrey = 0xff808080u;


// Cube corners and the corners of each face, in face order: the planes
// z = +1, z = -1, y = -1, y = +1, x = -1, x = +1 (y points down).
constexpr float kCorners[8][3] = {{-1, 1, 1},  {1, 1, 1},  {1, -1, 1},  {-1, -1, 1},
                                  {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}};
// Face 0 takes corners 0 to 3, which are (-1,1,1) (1,1,1) (1,-1,1) (-1,-1,1), the plane z = +1,
// drawn as one four-vertex fan.
constexpr int kFaceCorners[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {3, 2, 6, 7}, {4, 5, 1, 0}, {3, 7, 4, 0}, {6, 2, 1, 5}};
// Per face: whether its texture coordinates run (g,h) (h,h) (h,g) (g,g) or
// the mirrored (h,g) (g,g) (g,h) (h,h).
constexpr bool kMirrored[6] = {false, true, false, false, true, true};

// Returns the extension with its dot, lower-cased: "Pano.TGA" gives ".tga". A dot that comes
// before the last slash or backslash does not count, so "a.b\\pano" gives an empty string.
std::string LowerExtension(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = file.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Surfaces of this module are locked for the time of one copy.
class Locked {
 public:
  // The lock lasts for the object's scope, so an early return from the copy still unlocks.
  explicit Locked(Halvane::CSurface& s) : s_(s) { s_.VirtualLock(0); }
  ~Locked() { s_.VirtualUnlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Halvane::CSurface& s_;
};

// The face textures of panoramas that were released, kept for the next
// panorama (one is shown at a time, and a scene change releases the old one
// before the new one loads): a texture of the same size and format is taken
// over instead of made again. A padded texture (a 768-pixel face in a
// 1024-pixel texture) only serves another padded face, so that what lies
// outside the face stays as a new texture has it. Freed with the statics and
// after a display reset; never destroyed at exit, when the display is gone.
struct SpareFace {
  std::unique_ptr<Halvane::CDirectDrawSurface> texture;
  bool padded = false;
};
std::vector<SpareFace>& SpareFaces() {
  static auto* spares = new std::vector<SpareFace>();
  return *spares;
}
constexpr size_t kMaxSpareFaces = 6;

void FreeSpareFaces() {
  std::vector<SpareFace>& spares = SpareFaces();
  spares.clear();
  spares.shrink_to_fit();
}

// Takes a spare texture of that size, format and padding into the face.
bool TakeSpareFace(Halvane::CDirectDrawSurface& face, int32_t side, CPixelFormat format, bool padded) {
  // The first spare that matches padding, width and format wins. The face's own device objects are
  // released before the swap, so the entry it trades with ends empty and is erased.
  std::vector<SpareFace>& spares = SpareFaces();
  for (auto it = spares.begin(); it != spares.end(); ++it) {
    Halvane::CDirectDrawSurface& spare = *it->texture;
    if (it->padded != padded || spare.width != side || spare.format != format) continue;
    face.ReleaseDeviceObjects();
    face.SwapDeviceObjects(spare);
    spares.erase(it);
    return true;
  }
  return false;
}

void KeepSpareFace(Halvane::CDirectDrawSurface& face, bool padded) {
  std::vector<SpareFace>& spares = SpareFaces();
  // A face is kept only if it has a texture, owns its device objects, is not locked, and finds
  // fewer than six spares. Otherwise the caller's release frees it as usual.
  if (!face.GetTexture() || !face.OwnsDeviceObjects() || face.IsLocked() || spares.size() >= kMaxSpareFaces) return;
  SpareFace spare{std::make_unique<Halvane::CDirectDrawSurface>(), padded};
  // The swap moves the texture into the spare and leaves the face empty, so the
  // ReleaseDeviceObjects that Release calls next frees nothing that was kept.
  spare.texture->SwapDeviceObjects(face);
  spares.push_back(std::move(spare));
}

// Builds a rotation by q followed by the translation; DrawCube inverts it to get the view matrix.
CMatrix RotationMatrix(const CQuaternion& q, const C3DVector& translation) {
  CMatrix3x3 r;
  r.SetQuaternion(q);
  return CMatrix(r, translation, 1.0f);
}

}  // namespace

// ---- Statics -----------------------------------------------------------------------

std::unique_ptr<CCubeView> CWarpItem::s_cubeView;
CFaceTable CWarpItem::s_faceTable;
// -1 means no face size is loaded. The next load's size then always differs, so every target is
// remade instead of reused.
int32_t CWarpItem::s_faceTextureSize = -1;
int32_t CWarpItem::s_cameraWidth = 0;
int32_t CWarpItem::s_cameraHeight = 0;
float CWarpItem::s_positionX = 0.5f;
float CWarpItem::s_positionY = 0.5f;
float CWarpItem::s_focal = 76.0f;
std::unique_ptr<uint8_t> CWarpItem::s_scratch;
float CWarpItem::s_dead[4] = {0, 0, 0, 0};
float CWarpItem::s_savedDead[4] = {0, 0, 0, 0};
float CWarpItem::s_cameraScreen[4] = {0, 0, 0, 0};
float CWarpItem::s_speed = 1.0f;
float CWarpItem::s_mouseVelocity = 2.0f;
bool CWarpItem::s_cameraLocked = false;
bool CWarpItem::s_lockX = false;
bool CWarpItem::s_lockY = false;
bool CWarpItem::s_centerMouse = false;
int32_t CWarpItem::s_smoothTime = 1000;
bool CWarpItem::s_shake = false;
bool CWarpItem::s_shakeUp = true;
float CWarpItem::s_shakeAmplitude = 0.0f;
float CWarpItem::s_shakePeriod = 0.0f;
bool CWarpItem::s_roll = false;
bool CWarpItem::s_rollUp = true;
float CWarpItem::s_rollAmplitude = 0.0f;
float CWarpItem::s_rollPeriod = 0.0f;
float CWarpItem::s_rollAngle = 0.0f;
bool CWarpItem::s_mouseEffect = false;
std::unique_ptr<CInputRecorder> CWarpItem::s_recorder;
bool CWarpItem::s_space = false;
int32_t CWarpItem::s_spaceDivisor = 1;

// The camera and the view frame are the world's panorama view, so that the
// scene and its panorama turn one camera.
CCamera& CWarpItem::GetCamera() { return GetPanoramaView().camera; }

CFrame& CWarpItem::GetViewFrame() { return GetPanoramaView().targetFrame; }

// Data set 2 gives 768-pixel faces, 3 or 4 give 1024, and any other value gives 512.
int32_t CWarpItem::GetFaceSizeForTier(int32_t dataSet) {
  if (dataSet == 2) return 768;
  if (dataSet == 3 || dataSet == 4) return 1024;
  return 512;
}

// Both the view frame and the camera frame go back to identity at the origin, so steering and
// drawing start out looking the same way.
void CWarpItem::ResetStatics() {
  const float zero[4] = {0, 0, 0, 0};
  std::copy(zero, zero + 4, s_dead);
  std::copy(zero, zero + 4, s_savedDead);
  std::copy(zero, zero + 4, s_cameraScreen);
  s_speed = 1.0f;
  s_mouseVelocity = 2.0f;
  s_cameraLocked = s_lockX = s_lockY = s_centerMouse = false;
  s_smoothTime = 1000;
  s_shake = s_roll = s_mouseEffect = s_space = false;
  s_rollAngle = 0.0f;
  s_recorder.reset();
  s_positionX = s_positionY = 0.5f;
  s_focal = 76.0f;
  s_faceTextureSize = -1;
  for (CFrame* frame : {&GetViewFrame(), &GetCamera().m_frame}) {
    frame->SetRotation(CFrame::s_pRootFrame, CQuaternion(0, 0, 0, 1));
    frame->SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 0));
  }
}

void CWarpItem::FreeStatics() {
  FreeSpareFaces();
  s_scratch.reset();
  s_faceTable.saved.clear();
  s_faceTable.saved.shrink_to_fit();
  // A core made after this one starts with the panorama settings and the
  // camera looking ahead, not as the last scene of this one left them.
  ResetStatics();
}

// ---- Record reading ---------------------------------------------------------------------

bool ReadItemString(int32_t file, std::string& out) { return ReadFileString(items::GetFileManager(), file, out); }

// Returns false when there is no file manager, no entry for the file, or fewer bytes read than
// asked.
bool ReadItemBytes(int32_t file, void* out, int32_t size) {
  CFileManager* files = items::GetFileManager();
  if (!files || !files->GetFileEntry(file)) return false;
  return files->ReadFileData(file, out, size) == size;
}

// ---- Face table -------------------------------------------------------------------------------

template <class Copy>
void CFaceTable::Walk(const CSpanRegion* regions, Copy&& copy) {
  // offset counts bytes across all six faces in walk order. Saving and restoring walk the same
  // regions, so each run lands at the same offset in the saved buffer both times.
  size_t offset = 0;
  for (int face = 0; face < 6; ++face) {
    const CSpanRegion& region = regions[face];
    Halvane::CSurface* surface = faces[face];
    if (!region.IsDirty() || !surface || !surface->data) continue;
    const size_t b = surface->format.GetBitsPerPixel() / 8;
    const size_t stride = size_t(surface->pitch) * b;
    const int32_t cells = region.CellsPerRow();
    const size_t cellWidth = region.CellWidth();
    const auto& rows = region.Rows();
    // Each row has a 64-bit mask of dirty cells, and runs of consecutive set bits are copied as
    // one block.
    for (int32_t r = region.FirstRow(); r <= region.LastRow(); ++r) {
      if (r < 0 || size_t(r) >= rows.size() || r >= surface->height) continue;
      const uint64_t mask = rows[size_t(r)];
      if (mask == 0) continue;
      for (int32_t bit = 0; bit < 64;) {
        if (!(mask >> bit & 1)) {
          ++bit;
          continue;
        }
        int32_t n = 0;
        while (bit + n < 64 && (mask >> (bit + n) & 1)) ++n;
        // Bit 0 is the last cell of the row. With 16 cells per row and bits 0 and 1 set, n is 2
        // and the run starts at cell 14, so cells 14 and 15 are copied.
        const int64_t firstCell = int64_t(cells) - bit - n;
        const size_t length = size_t(n) * cellWidth * b;
        // Runs that would leave the surface are not copied (nor counted).
        if (firstCell >= 0 && size_t(firstCell) * cellWidth + size_t(n) * cellWidth <= size_t(surface->pitch)) {
          // The run's start in bytes is the row times the stride plus the first cell times the
          // cell width times bytes per pixel.
          uint8_t* pixels = surface->data + size_t(r) * stride + size_t(firstCell) * cellWidth * b;
          copy(pixels, offset, length);
          offset += length;
        }
        bit += n;
      }
    }
  }
}

void CFaceTable::SaveDirtyPixels(const CSpanRegion* regions) {
  // The buffer starts at one step. It is kept between saves and only grows, until FreeStatics
  // clears it.
  if (saved.empty()) saved.resize(kBufferStep);
  Walk(regions, [this](uint8_t* pixels, size_t offset, size_t length) {
    if (offset + length > saved.size()) {
      const size_t size = saved.size();
      // Grows past the end of the run in whole steps. With a step of 4096, a size of 4096 and a
      // run ending at 5000, it becomes 4096 + 0 + 4096 = 8192, which covers the run.
      saved.resize(size + (offset + length - size) / kBufferStep * kBufferStep + kBufferStep);
    }
    std::memcpy(saved.data() + offset, pixels, length);
  });
}

void CFaceTable::RestoreDirtyPixels(const CSpanRegion* regions) {
  // Nothing has been saved, so there is nothing to put back.
  if (saved.empty()) return;
  Walk(regions, [this](uint8_t* pixels, size_t offset, size_t length) {
    // A run beyond the saved bytes is skipped, so a region dirtied after the save leaves those
    // pixels as they are.
    if (offset + length <= saved.size()) std::memcpy(pixels, saved.data() + offset, length);
  });
}

// ---- Construction and loading -------------------------------------------------------------

CWarpItem::CWarpItem() : CSceneItem(kItemWarp) {
  // One cube view serves every panorama. It is made at the tier's face size on first need; Release
  // drops it and Create makes it again.
  if (!s_cubeView) s_cubeView = std::make_unique<CCubeView>(GetFaceSizeForTier(GetItemsHost()->GetDataSet()));
  m_targetView.rotation = CQuaternion(0, 0, 0, 1);
  m_targetView.value = 1;
}

CWarpItem::~CWarpItem() { Release(); }

bool CWarpItem::RegisterLoader() { return CItem::AddLoader("CWarpItem", Loader, Creater, Destroyer, 0); }

bool CWarpItem::Loader(int32_t file, void** data) {
  auto* record = new (std::nothrow) Record();
  if (!record) {
    LogMessage("Erreur( CWarpItem \\ Loader ) : Erreur allocation stucture loader  !\n");
    return false;
  }
  ReadItemString(file, record->name);
  ReadItemString(file, record->file);
  *data = record;
  return true;
}

// Each panorama fills the whole screen, gets its scene's script handle and notifications, and
// becomes the scene's panorama item.
CItem* CWarpItem::Creater(void* data, CScene* scene) {
  auto* record = static_cast<Record*>(data);
  if (!record) return nullptr;
  auto* item = new (std::nothrow) CWarpItem();
  if (!item) {
    LogMessage("Erreur( CWarpItem \\ Creater ) : Erreur allocation objet  !\n");
    return nullptr;
  }
  CItemsHost* host = GetItemsHost();
  if (!item->Create(record->name.c_str(), record->file.c_str(), 0.0f, 0.0f, float(host->GetScreenWidth()),
                    float(host->GetScreenHeight()))) {
    LogMessage("Erreur( CWarpItem \\ Creater ) : Erreur création objet  !\n");
    delete item;
    return nullptr;
  }
  CItemSceneHost* scenes = GetItemSceneHost();
  item->SetScriptHandle(scenes->GetSceneScriptHandle(scene));
  item->SetNotify(true, scene);
  // The identity table makes screen region i show cursor i. kRegionCursor in Update maps the eight
  // regions around the dead rectangle, and the rectangle itself, onto these indices.
  const int32_t cursors[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  item->SetHoverCursors(cursors);
  scenes->SetPanoramaItem(scene, item);
  return item;
}

void CWarpItem::Destroyer(void* data, CScene*) { delete static_cast<Record*>(data); }

void CWarpItem::SetHoverCursors(const int32_t (&cursors)[9]) { std::copy(cursors, cursors + 9, m_hoverCursors); }

bool CWarpItem::Create(const char* name, const char* file, float x, float y, float width, float height) {
  if (!CItem::Init(name, x, y, width, height)) {
    LogMessage("Erreur( CWarpItem \\ Create ) : Erreur creation class de base !\n");
    return false;
  }
  if (!s_cubeView) s_cubeView = std::make_unique<CCubeView>(GetFaceSizeForTier(GetItemsHost()->GetDataSet()));
  const int32_t w = int32_t(width), h = int32_t(height);
  CCamera& camera = GetCamera();
  // The camera centre is the player position as fractions of the item: 0.5 of an 800-pixel width
  // puts it at 400.
  camera.SetCenter(s_positionX * width, s_positionY * height);
  camera.SetViewport(CRectangle(0, h - 1, w - 1, 0));
  camera.SetFieldOfView(m_fieldOfView * kPi / 180.0f, w, h, w, h);
  camera.SetNear(1.5f);
  camera.SetFar(100000.0f);
  if (!s_scratch) s_scratch = std::make_unique<uint8_t>(0);
  if (!GetItemsHost()->IsHardware())
    for (CSpanRegion& region : m_dirty) region.Resize(1024, 1024);
  const std::string path = file ? file : "";
  // A ".tga" name loads six TGA faces; any other name is read as a JP6 panorama.
  const bool ok = LowerExtension(path) == ".tga" ? LoadTgaPanorama(path.c_str()) : Loadpanorama(path.c_str());
  if (!ok) {
    LogMessage("Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !\n");
    return false;
  }
  // The camera size is recorded only when loading succeeds. FitCameraToScreen and
  // SetCameraFieldOfView use this size.
  s_cameraWidth = w;
  s_cameraHeight = h;
  return true;
}

bool CWarpItem::AllocJP6Loader() { return true; }

Halvane::CSurface* CWarpItem::FaceTarget(int32_t face, int32_t faceSize, bool withAlpha, bool resize) {
  CItemsHost* host = GetItemsHost();
  // Picks the surface a face is loaded into. In hardware it is the face's device texture, remade
  // when asked or when its size or format no longer fits. In software it is a memory surface,
  // which is then marked for copying at the next draw.
  if (host->IsHardware()) {
    // 768-pixel faces sit in the top-left corner of 1024 x 1024 textures,
    // without their alpha.
    Halvane::CDirectDrawSurface& texture = m_faces[face].Device();
    const bool padded = faceSize == 768;
    const int32_t side = padded ? 1024 : faceSize;
    // Only an unpadded face with alpha gets a 32-bit format with alpha; a 768 face goes into a
    // 1024 texture in the host's texture format. For example, a 512 face with alpha becomes a 512
    // A8R8G8B8 texture.
    const CPixelFormat format = (!padded && withAlpha) ? CPixelFormat::A8R8G8B8 : host->GetTextureFormat();
    if (resize || !texture.GetTexture() || texture.width != side || texture.format != format) {
      texture.ReleaseDeviceObjects();
      // A spare with the same side, format and padding is taken over before a new texture is
      // created.
      if (!TakeSpareFace(texture, side, format, padded)) texture.Create(side, side, format, kFaceTextureFlags);
    }
    // Set on every call, so it holds the last face's padding; Release uses it to file the textures
    // as spares.
    m_facePadded = padded;
    return texture.GetTexture() ? &texture : nullptr;
  }
  CMemorySurface& memory = m_faces[face].Memory();
  if (resize || !memory.AlignedStart() || memory.width != faceSize) {
    memory.Free();
    // The memory surface's pitch is the face size plus 32.
    memory.Create(faceSize, faceSize, host->GetTextureFormat(), faceSize + 32, 1);
  }
  m_faceChanged[face] = 1;
  return memory.AlignedStart() ? &memory : nullptr;
}

Halvane::CSurface& CWarpItem::FaceSource(Halvane::CSurface& colours, Halvane::CSurface* alpha, int32_t faceSize) {
  // The alpha surface is the source only in hardware and only for faces other than 768, which
  // matches the format FaceTarget chose.
  const bool fromAlpha = alpha && faceSize != 768 && GetItemsHost()->IsHardware();
  return fromAlpha ? *alpha : colours;
}

bool CWarpItem::UploadFace(int32_t face, Halvane::CSurface& source, Halvane::CSurface* alpha, int32_t faceSize,
                           bool resize) {
  Halvane::CSurface* target = FaceTarget(face, faceSize, alpha != nullptr, resize);
  if (!target) return false;
  Halvane::CSurface& from = FaceSource(source, alpha, faceSize);
  Locked lockTarget(*target), lockSource(from);
  // Locking can leave data null, in which case nothing is converted but the upload still counts as
  // done.
  if (target->data && from.data) ConvertPixels(*target, from, nullptr, false, 0);
  return true;
}

bool CWarpItem::Loadpanorama(const char* file) {
  CItemsHost* host = GetItemsHost();
  // The face table points at this item's surfaces, so SaveFacePixels and RestoreFacePixels act on
  // this panorama's faces.
  for (int i = 0; i < 6; ++i)
    s_faceTable.faces[i] = host->IsHardware() ? static_cast<Halvane::CSurface*>(&m_faces[i].Device())
                                              : static_cast<Halvane::CSurface*>(&m_faces[i].Memory());
  auto loader = std::make_unique<CJP6Loader>();
  if (!loader->CheckVersion("v2.00.00")) {
    LogMessage("Erreur( CWarpItem \\ AllocJP6Loader ) : Erreur allocation loader JP6 !\n");
    LogMessage("Erreur( CWarpItem \\ Loadpanorama ) : Erreur alloc JP6 loader!\n");
    return false;
  }
  if (!loader->OpenRead(file)) {
    LogMessage("Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier %s !", file);
    return false;
  }
  const int32_t size = loader->GetWidth();
  // Faces must be square, larger than 0 and at most 4096 pixels.
  if (size <= 0 || size > kMaxFaceSize || loader->GetHeight() != size) {
    LogMessage("Erreur( CWarpItem \\ Loadpanorama ) : Taille de face invalide %d x %d dans %s !\n", size,
               loader->GetHeight(), file);
    loader->Close();
    return false;
  }
  // The same size as the last load lets FaceTarget keep the existing textures.
  const bool resize = size != s_faceTextureSize;
  // Any failure clears the loaded size, so the next load remakes every target.
  auto fail = [&](int32_t face) {
    LogMessage("Erreur( CWarpItem \\ Loadpanorama ) : Face %d illisible dans %s !\n", face, file);
    loader->Close();
    s_faceTextureSize = -1;
    return false;
  };
  // The file is read face after face (the decor's ambient sounds kept
  // running in between); the six pictures are then decoded side by side.
  CJP6Loader::PanoramaFace faces[6];
  m_hasAlpha = 0;
  for (int32_t face = 0; face < 6; ++face) {
    // Ambient sounds are serviced before each face read.
    host->UpdateAmbiance();
    if (!loader->ReadPanoramaFace(faces[face])) return fail(face);
    if (faces[face].hasAlpha) m_hasAlpha = 1;
  }
  loader->Close();
  // Each face is decoded straight into 32-bit pixels, under its alpha plane
  // where the face texture takes it, on a thread of its own while the
  // targets are made and locked here, on the drawing thread; each thread
  // then converts its face into its target.
  const bool hardware = host->IsHardware();
  std::vector<std::unique_ptr<CMemorySurface>> work;
  for (int32_t face = 0; face < 6; ++face) {
    // Each decoder gets its own 32-bit work surface, locked until all threads have joined.
    work.push_back(std::make_unique<CMemorySurface>(size, size, CPixelFormat::A8R8G8B8));
    work.back()->VirtualLock(0);
  }
  Halvane::CSurface* targets[6] = {};
  int32_t results[6] = {};
  // The shared future tells every decoder whether the targets exist. Writes to targets made before
  // set_value are visible to a thread once get returns.
  std::promise<bool> targetsMade;
  const std::shared_future<bool> targetsReady = targetsMade.get_future().share();
  std::vector<std::thread> decoders;
  for (int32_t face = 0; face < 6; ++face)
    decoders.emplace_back([&, face] {
      CMemorySurface& picture = *work[size_t(face)];
      // Software faces and 768-pixel textures show the colours alone.
      const bool withAlpha = faces[face].hasAlpha && hardware && size != 768;
      if (picture.data) results[face] = CJP6Loader::DecodePanoramaFace(faces[face], ViewOf(&picture), withAlpha);
      // A decoder waits here after decoding. It stops without converting when the targets failed
      // or its work surface has no pixels.
      if (!targetsReady.get() || !picture.data) return;
      if (targets[face]->data) ConvertPixels(*targets[face], picture, nullptr, false, 0);
    });
  bool made = true;
  int32_t locked = 0;
  std::exception_ptr failure;
  try {
    // Stops at the first face whose target cannot be made; no faces after it get targets.
    for (int32_t face = 0; face < 6 && made; ++face) {
      targets[face] = FaceTarget(face, size, faces[face].hasAlpha, resize);
      made = targets[face] != nullptr;
    }
    // locked counts the targets that were locked, so that only those are unlocked later, even
    // after a failure partway.
    for (; made && locked < 6; ++locked) targets[locked]->VirtualLock(0);
  } catch (...) {
    // A device failure: the decoders are let go before it goes on.
    failure = std::current_exception();
    made = false;
  }
  // Reached on success, on failure and after an exception. It must come before the joins,
  // otherwise the decoders would wait in get forever.
  targetsMade.set_value(made);
  for (std::thread& decoder : decoders) decoder.join();
  for (int32_t face = 0; face < 6; ++face) {
    if (face < locked) targets[face]->VirtualUnlock();
    work[size_t(face)]->VirtualUnlock();
    // A decoder's non-zero result is logged, but it does not fail the load.
    if (results[face] != 0) LogMessage("Jpg %d\n", results[face]);
  }
  if (!made) {
    s_faceTextureSize = -1;
    // An exception from making targets is thrown again only after every decoder has joined and
    // every surface has been unlocked.
    if (failure) std::rethrow_exception(failure);
    return false;
  }
  s_faceTextureSize = size;
  return true;
}

std::vector<std::string> CWarpItem::TgaFaceNames(const std::string& file) {
  static const char* const kSuffixes[6] = {"ft", "bk", "up", "dn", "lf", "rt"};
  // The two characters starting ten from the end are replaced by each face suffix.
  // "roomft_000.tga" gives "roomft_000.tga", "roombk_000.tga" and so on. A name shorter than ten
  // characters gives no names, and the load fails.
  std::vector<std::string> names;
  if (file.size() < 10) return names;
  for (const char* suffix : kSuffixes) {
    std::string name = file;
    name.replace(file.size() - 10, 2, suffix);
    names.push_back(name);
  }
  return names;
}

bool CWarpItem::LoadTgaPanorama(const char* file) {
  CItemsHost* host = GetItemsHost();
  CFileManager* files = items::GetFileManager();
  const std::vector<std::string> names = TgaFaceNames(file ? file : "");
  if (names.empty() || !files) return false;
  for (int i = 0; i < 6; ++i)
    s_faceTable.faces[i] = host->IsHardware() ? static_cast<Halvane::CSurface*>(&m_faces[i].Device())
                                              : static_cast<Halvane::CSurface*>(&m_faces[i].Memory());
  int32_t size = -1;
  for (int32_t face = 0; face < 6; ++face) {
    host->UpdateAmbiance();
    // Faces are opened one at a time, with ambient sounds serviced before each one.
    std::istream* stream = files->OpenStream(names[size_t(face)].c_str(), std::ios::in | std::ios::binary);
    if (!stream) return false;
    TgaHeader header;
    CMemorySurface picture;
    bool ok = ReadTgaHeader(*stream, header);
    const CPixelFormat format = ok ? TgaSourceFormat(header) : CPixelFormat();
    // Faces are square, all of one size, in true colour.
    ok = ok && !header.IsColorMapped() && header.width > 0 && header.width == header.height &&
         header.width <= kMaxFaceSize && (size < 0 || header.width == size) &&
         (format.GetBitsPerPixel() == 24 || format.GetBitsPerPixel() == 32);
    if (ok) {
      picture.Create(header.width, header.height, format);
      Locked lock(picture);
      ok = picture.data && ReadTgaPixels(*stream, header, picture);
    }
    // The stream is closed before the result is checked, so a failed face leaves no stream open.
    files->CloseStream(stream);
    if (!ok) {
      LogMessage("Erreur( CWarpItem \\ LoadTgaPanorama ) : Face %s invalide !\n", names[size_t(face)].c_str());
      s_faceTextureSize = -1;
      return false;
    }
    // s_faceTextureSize keeps its old value until every face is loaded, so all six faces make the
    // same remake decision.
    const bool resize = header.width != s_faceTextureSize;
    size = header.width;
    // TGA faces are uploaded without an alpha surface.
    if (!UploadFace(face, picture, nullptr, size, resize)) {
      s_faceTextureSize = -1;
      return false;
    }
  }
  s_faceTextureSize = size;
  return true;
}

void CWarpItem::Release() {
  // The camera offset returns to zero, and the loaded size is cleared so the next panorama remakes
  // its targets.
  m_cameraOffset[0] = m_cameraOffset[1] = m_cameraOffset[2] = 0.0f;
  s_faceTextureSize = -1;
  for (int i = 0; i < 6; ++i) {
    KeepSpareFace(m_faces[i].Device(), m_facePadded);
    m_faces[i].Device().ReleaseDeviceObjects();
    m_faces[i].Memory().Free();
    // The table entry is cleared only if it points at this item's faces, which leaves another
    // panorama's entries alone.
    if (s_faceTable.faces[i] == &m_faces[i].Device() || s_faceTable.faces[i] == &m_faces[i].Memory())
      s_faceTable.faces[i] = nullptr;
  }
  // The cube view and scratch are shared statics: releasing any panorama drops them until the next
  // construction or Create.
  s_cubeView.reset();
  s_scratch.reset();
}

// After a display reset, the spare textures are freed and every face will be remade. The view
// frame is turned back by the current roll angle.
void CWarpItem::Refresh() {
  s_faceTextureSize = -1;
  FreeSpareFaces();
  m_surface = GetItemsHost()->GetDrawSurface();
  if (s_roll) GetViewFrame().Rotate(&GetViewFrame(), CQuaternion(C3DVector(0, 0, 1), -s_rollAngle));
  CItem::Refresh();
}

float CWarpItem::GetFocale() const { return GetCamera().m_fieldOfView * 180.0f / kPi; }

void CWarpItem::GetCameraOffset(float& x, float& y, float& z) const {
  x = m_cameraOffset[0];
  y = m_cameraOffset[1];
  z = m_cameraOffset[2];
}

void CWarpItem::SetCameraOffset(float x, float y, float z) {
  m_cameraOffset[0] = x;
  m_cameraOffset[1] = y;
  m_cameraOffset[2] = z;
}

// Converts a view record to a camera record field by field; the record's value keeps its default.
bool CWarpItem::CenterCameraOn(const CViewRecord& view, bool smooth) {
  CCameraRecord record;
  record.rotation = view.rotation;
  record.position = view.position;
  record.fieldOfView = view.fieldOfView;
  return CenterCameraOn(record, smooth);
}

// Face indices outside 0 to 5 are ignored.
void CWarpItem::StoreFaceRecord(int32_t face, CCamera& cubeCamera, CCamera& panoramaCamera) {
  if (face < 0 || face >= 6) return;
  // The faces' own cube camera, at their pixel size (the scene's cube view
  // may have another), turned to the face and put where the scene's is
  // for the computation only: the sprite worlds' drawing keeps its pose.
  CCamera* faceCamera = &cubeCamera;
  C3DVector kept, eye;
  // The face camera is moved to the cube camera's position only while the visible rectangle is
  // computed, and is then put back where it was.
  if (s_cubeView) {
    faceCamera = &s_cubeView->SelectFace(face);
    faceCamera->m_frame.GetPosition(kept, CFrame::s_pRootFrame);
    cubeCamera.m_frame.GetPosition(eye, CFrame::s_pRootFrame);
    faceCamera->m_frame.SetPosition(CFrame::s_pRootFrame, eye);
  }
  const CViewRect visible = ComputeVisibleViewRect(*faceCamera, panoramaCamera);
  if (s_cubeView) faceCamera->m_frame.SetPosition(CFrame::s_pRootFrame, kept);
  m_faceZones[face].rect = visible.rect;
  m_faceZones[face].enabled = visible.visible;
}

void CWarpItem::ShowWholeFaces() {
  // Without a cube view, the side is the 512 size of tier 1. Every face then shows its whole
  // square.
  const int32_t side = s_cubeView ? int32_t(s_cubeView->m_camera.m_width) : GetFaceSizeForTier(1);
  for (CFaceZone& zone : m_faceZones) {
    zone.rect = CRectangle(0, side - 1, side - 1, 0);
    zone.enabled = 1;
  }
}

namespace {
// Runs a step of the face table with its six faces locked.
template <class Step>
void WithFacesLocked(CFaceTable& table, Step&& step) {
  // Null faces are skipped, so a table partly cleared by Release is walked without error.
  for (Halvane::CSurface* face : table.faces)
    if (face) face->VirtualLock(0);
  step();
  for (Halvane::CSurface* face : table.faces)
    if (face) face->VirtualUnlock();
}
}  // namespace

void CWarpItem::SaveFacePixels() {
  WithFacesLocked(s_faceTable, [this] { s_faceTable.SaveDirtyPixels(m_dirty); });
}

void CWarpItem::RestoreFacePixels() {
  WithFacesLocked(s_faceTable, [this] { s_faceTable.RestoreDirtyPixels(m_dirty); });
  // The restored faces go back to their textures at the next drawing.
  for (int i = 0; i < 6; ++i) {
    // Only faces that had dirty cells are marked for copying at the next draw. Every region is
    // cleared, whether it was restored or not.
    if (m_dirty[i].IsDirty()) m_faceChanged[i] = 1;
    m_dirty[i].Clear();
  }
}

// ---- Drawing ----------------------------------------------------------------------------------

void CWarpItem::SetCameraFieldOfView(float radians, int32_t aspectW, int32_t aspectH) {
  // The field of view is set against the camera size recorded by Create or FitCameraToScreen.
  GetCamera().SetFieldOfView(radians, s_cameraWidth, s_cameraHeight, aspectW, aspectH);
}

void CWarpItem::OnPaint() {
  if (!m_visible) {
    // A hidden panorama clears the viewport to grey instead of drawing.
    CDisplay::ClearViewport(3, CColor32(kWarpHiddenGrey), 1.0f, 0);
    return;
  }
  // Developer keys change the focal by one degree per paint. The field of view is set from s_focal
  // at every paint.
  if (items::DeveloperKeyDown("numpadSubtract")) s_focal -= 1.0f;
  if (items::DeveloperKeyDown("numpadAdd")) s_focal += 1.0f;
  SetCameraFieldOfView(s_focal * kPi / 180.0f, s_cameraWidth, s_cameraHeight);
  DrawCube();
}

void CWarpItem::SyncSoftwareFace(int32_t face) {
  CMemorySurface& memory = m_faces[face].Memory();
  Halvane::CDirectDrawSurface& texture = m_faces[face].Device();
  // A face with neither data nor an aligned start has nothing to copy.
  if (!memory.data && !memory.AlignedStart()) return;
  if (!texture.GetTexture() || texture.width != memory.width) {
    texture.ReleaseDeviceObjects();
    texture.Create(memory.width, memory.height, GetItemsHost()->GetTextureFormat(), kFaceTextureFlags);
  }
  if (!texture.GetTexture()) return;
  Locked lockTarget(texture), lockSource(memory);
  if (texture.data && memory.data) ConvertPixels(texture, memory, nullptr, false, 0);
  // The changed flag clears only after a copy, so a face whose texture could not be made is tried
  // again at the next draw.
  m_faceChanged[face] = 0;
}

void CWarpItem::DrawCube() {
  // Software faces are drawn through their textures, brought up to date
  // when something was loaded or drawn into them.
  if (!GetItemsHost()->IsHardware())
    for (int face = 0; face < 6; ++face)
      if (m_faceChanged[face]) SyncSoftwareFace(face);
  CCamera& camera = GetCamera();
  CQuaternion rotation;
  camera.m_frame.GetRotation(rotation, CFrame::s_pRootFrame);
  PushRenderState(true);
  SetMatrix(kMatrixWorld, CMatrix());
  SetMatrix(kMatrixView,
            RotationMatrix(rotation, C3DVector(m_cameraOffset[0], m_cameraOffset[1], m_cameraOffset[2])).Invert());
  SetMatrix(kMatrixProjection, camera.GetProjectionMatrix());
  SetCullMode(2);
  // Culling is set, depth testing is off, and the colour is forced to white, so each face shows
  // its texture alone.
  SetDepthTest(0);
  SetColorOverride(true);
  SetConstantColor(CColor(1.0f, 1.0f, 1.0f, 1.0f));
  SetTextureFilter(0, kFilterLinear, kFilterLinear, kFilterPoint);
  // Alpha testing and blending are turned on only when some loaded face had alpha; pixels with
  // zero alpha are not drawn.
  if (m_hasAlpha) {
    SetAlphaTest(true);
    SetAlphaFunc(kCompareNotEqual, 0.0f);
    SetBlend(true);
    SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
  }
  SetTextureCombinePreset(0, kCombineTextureOnly);
  // Texture coordinates run from 1/512 to 1 - 1/512 instead of 0 to 1. kMirrored picks the order
  // for faces 1, 4 and 5.
  const float g = kInsetLow, h = kInsetHigh;
  const float plain[4][2] = {{g, h}, {h, h}, {h, g}, {g, g}};
  const float mirrored[4][2] = {{h, g}, {g, g}, {g, h}, {h, h}};
  for (int face = 0; face < 6; ++face) {
    Halvane::CDirectDrawSurface& texture = m_faces[face].Device();
    // A face with no texture is skipped, and the others are still drawn.
    if (!texture.GetTexture()) continue;
    SetTexture(0, texture.GetTexture());
    const auto& uv = kMirrored[face] ? mirrored : plain;
    Begin(kPrimitiveTriangleFan);
    for (int k = 0; k < 4; ++k) {
      const float* c = kCorners[kFaceCorners[face][k]];
      TexCoord(0, uv[k][0], uv[k][1]);
      Vertex(c[0] * kCube, c[1] * kCube, c[2] * kCube);
    }
    End();
  }
  PopRenderState();
}

// ---- View control -----------------------------------------------------------------------------

void CWarpItem::SetDeadScreen(float left, float right, float top, float bottom) {
  // Setting the dead screen also sets the saved copy, so a later UnlockWarp restores this
  // rectangle.
  s_dead[0] = s_savedDead[0] = left;
  s_dead[1] = s_savedDead[1] = right;
  s_dead[2] = s_savedDead[2] = top;
  s_dead[3] = s_savedDead[3] = bottom;
}

void CWarpItem::SetCameraScreen(float left, float right, float top, float bottom) {
  s_cameraScreen[0] = left;
  s_cameraScreen[1] = right;
  s_cameraScreen[2] = top;
  s_cameraScreen[3] = bottom;
}

void CWarpItem::LockWarp() {
  // The dead rectangle becomes the whole screen, so the mouse is always inside it and the view
  // does not turn unless the mouse is centred.
  std::copy(s_dead, s_dead + 4, s_savedDead);
  s_dead[0] = 0.0f;
  s_dead[1] = 1.0f;
  s_dead[2] = 0.0f;
  s_dead[3] = 1.0f;
}

void CWarpItem::UnlockWarp() { std::copy(s_savedDead, s_savedDead + 4, s_dead); }

void CWarpItem::SetPosPlayer(float x, float y) {
  s_positionX = x;
  s_positionY = y;
  // Fractions of the camera size: y 0.6 on a 600-pixel camera puts the centre at 360.
  GetCamera().SetCenter(x * float(s_cameraWidth), y * float(s_cameraHeight));
}

void CWarpItem::FitCameraToScreen(int32_t width, int32_t height) {
  // Before any panorama the camera has no screen to leave.
  if (s_cameraWidth <= 0 || s_cameraHeight <= 0 || width <= 0 || height <= 0) return;
  GetCamera().FitToScreen(width, height);
  s_cameraWidth = width;
  s_cameraHeight = height;
}

bool CWarpItem::SetSmoothViewTime(int32_t ms) {
  if (ms <= 0) {
    LogMessage("Erreur( CWarpItem \\ SetSmoothViewTime ) : Time invalide( > 0 )  !\n");
    return false;
  }
  // A sixth of the time is stored: 600 ms gives 100, which Update divides elapsed time by. Times
  // from 1 to 5 give 0, which completes a smooth turn at the next update.
  s_smoothTime = ms / 6;
  return true;
}

void CWarpItem::StartShake(float amplitude, float period) {
  // Starting again while a shake runs keeps the first amplitude and period; a roll does the same.
  if (s_shake) return;
  s_shake = true;
  s_shakeUp = true;
  s_shakeAmplitude = amplitude;
  s_shakePeriod = period;
}

void CWarpItem::StopShake() {
  if (!s_shake) return;
  s_shake = false;
  // The stored position returns to the centre, but the camera centre moves only at the next
  // SetPosPlayer.
  s_positionX = s_positionY = 0.5f;
}

void CWarpItem::StartRool(float amplitude, float period) {
  if (s_roll) return;
  s_roll = true;
  s_rollUp = true;
  s_rollAngle = 0.0f;
  s_rollAmplitude = amplitude;
  s_rollPeriod = period;
}

void CWarpItem::StopRool() {
  if (!s_roll) return;
  s_roll = false;
  // The view frame is turned back by the angle it was left at, and the angle returns to zero.
  GetViewFrame().Rotate(&GetViewFrame(), CQuaternion(C3DVector(0, 0, 1), -s_rollAngle));
  s_rollAngle = 0.0f;
}

void CWarpItem::StartMouseEffect(int32_t value, bool echo) {
  if (s_mouseEffect) return;
  s_mouseEffect = true;
  if (!s_recorder) s_recorder = std::make_unique<CInputRecorder>();
  // The mouse effect keeps one recorder, made on first use. StopMouseEffect saves it with no file
  // name.
  s_recorder->StartRecordingEx(true, uint32_t(value), echo);
}

void CWarpItem::StopMouseEffect() {
  if (!s_mouseEffect) return;
  s_mouseEffect = false;
  if (s_recorder) s_recorder->Save(nullptr);
}

void CWarpItem::StartSpaceMovement(int32_t divisor) {
  if (s_space) return;
  s_space = true;
  s_spaceDivisor = divisor;
}

void CWarpItem::StopSpaceMovement() { s_space = false; }

void CWarpItem::SetCameraLimits(bool on, const char* name, int32_t a, int32_t b) {
  // The limits are only stored here.
  m_limitsOn = on ? 1 : 0;
  m_limitsName = name ? name : "";
  m_limits[0] = a;
  m_limits[1] = b;
}

void CWarpItem::ShakeStep(int32_t elapsed) {
  if (!s_shake || s_shakePeriod == 0.0f) return;
  float y = s_positionY;
  // Moves y by amplitude over period per millisecond, bouncing between 0.5 - a and 0.5 + a and
  // clamped to 0 to 1. With a 0.1, a period of 200 and 20 ms steps, d is 0.01, and y reaches 0.6
  // after ten steps, then turns.
  const float a = s_shakeAmplitude, d = a / s_shakePeriod * float(elapsed);
  if (s_shakeUp) {
    y += d;
    if (y > 0.5f + a) {
      y = 0.5f + a;
      s_shakeUp = false;
    }
    if (y > 1.0f) y = 1.0f;
  } else {
    y -= d;
    if (y < 0.5f - a) {
      y = 0.5f - a;
      s_shakeUp = true;
    }
    if (y < 0.0f) y = 0.0f;
  }
  SetPosPlayer(s_positionX, y);
}

void CWarpItem::RollStep(int32_t elapsed) {
  if (!s_roll || s_rollPeriod == 0.0f) return;
  // The roll angle swings the same way between -a and +a. ApplyRoll is what turns the view frame
  // by it.
  const float a = s_rollAmplitude, d = a / s_rollPeriod * float(elapsed);
  if (s_rollUp) {
    s_rollAngle += d;
    if (s_rollAngle > a) {
      s_rollAngle = a;
      s_rollUp = false;
    }
  } else {
    s_rollAngle -= d;
    if (s_rollAngle < -a) {
      s_rollAngle = -a;
      s_rollUp = true;
    }
  }
}

void CWarpItem::SpaceStep(int32_t time) {
  if (!s_space || s_spaceDivisor == 0) return;
  const float t = float(time) * 0.001f;
  // In floats: any divisor a script gives, the largest too, is quartered
  // in a window.
  const float d = float(s_spaceDivisor) * (GetItemsHost()->IsFullScreen() ? 1.0f : 4.0f);
  CFrame& view = GetViewFrame();
  // The view yaws by sin(t)/d about the world's vertical and pitches by -cos(t)/d about its own x
  // axis. With divisor 100 in a window, d is 400.
  view.Rotate(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), std::sin(t) / d));
  view.Rotate(&view, CQuaternion(C3DVector(1, 0, 0), -std::cos(t) / d));
}

void CWarpItem::ApplyRoll() {
  if (s_roll) GetViewFrame().Rotate(&GetViewFrame(), CQuaternion(C3DVector(0, 0, 1), s_rollAngle));
}

void CWarpItem::SetCursor(int32_t index) {
  // Without a script handle the host cursor changes at once; otherwise the scene's script is
  // notified.
  if (m_scriptHandle == -1)
    GetItemsHost()->SetCurCursor(index);
  else
    PostNotify("SetCursor", nullptr, index);
}

// Game time in seconds, as whole milliseconds, is the clock for camera tracks.
int32_t CWarpItem::TrackNow() const { return int32_t(GetItemsHost()->GetGameTime() * 1000.0); }

int32_t CWarpItem::Update(int32_t ms) {
  const int32_t previous = CItem::Update(ms);
  const int32_t elapsed = m_elapsed;
  // A false result means the track's end script destroyed the item, so nothing more of it is read.
  if (!UpdateCameraTrack(TrackNow())) return previous;
  ShakeStep(elapsed);
  RollStep(elapsed);
  // The recorder advances by the update's milliseconds, in seconds.
  if (s_mouseEffect && s_recorder) s_recorder->Update(double(ms) * 0.001);
  SpaceStep(ms);
  CCamera& camera = GetCamera();
  CFrame& view = GetViewFrame();
  if (m_smoothActive) {
    // A smooth time of 0 completes the change at once.
    m_smoothProgress = s_smoothTime > 0 ? m_smoothProgress + float(elapsed) / float(s_smoothTime) : 1.0f;
    if (m_smoothProgress < 1.0f) {
      // e runs from about 0 at progress 0 to 1 at progress 1. It rises fastest at the start, so
      // the turn eases into the target. Rotation and field of view move by the same e.
      const float e = std::cos((1.0f - m_smoothProgress) * 1.5707985f);
      const CQuaternion q = QuaternionSlerp(m_smoothStart, m_targetView.rotation, e);
      view.SetRotation(CFrame::s_pRootFrame, q);
      camera.m_frame.SetRotation(CFrame::s_pRootFrame, q);
      SetCameraFieldOfView((m_targetView.fieldOfView - m_smoothStartFov) * e + m_smoothStartFov, s_cameraWidth,
                           s_cameraHeight);
    } else {
      m_smoothActive = 0;
      // The script hears of the end of the smooth turn before the view is set exactly to the
      // target.
      if (m_scriptHandle != -1) PostNotify("SmoothView", nullptr, 1);
      view.SetRotation(CFrame::s_pRootFrame, m_targetView.rotation);
      camera.m_frame.SetRotation(CFrame::s_pRootFrame, m_targetView.rotation);
      SetCameraFieldOfView(m_targetView.fieldOfView, s_cameraWidth, s_cameraHeight);
    }
    ApplyRoll();
  }
  CItemsHost* host = GetItemsHost();
  // With the cursor hidden, only roll is applied, and nothing is applied while the camera is
  // locked.
  if (!host->IsCursorShown()) {
    if (!s_cameraLocked) ApplyRoll();
    return previous;
  }
  const int32_t sw = std::max(host->GetScreenWidth(), 1), sh = std::max(host->GetScreenHeight(), 1);
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  const float fx = float(mx) / float(sw), fy = float(my) / float(sh);
  // The mouse position is a fraction of the screen. Outside the camera screen rectangle it steers
  // nothing; with the rectangle left at zero, only the corner (0, 0) lies inside it.
  if (fx < s_cameraScreen[0] || fx > s_cameraScreen[1] || fy < s_cameraScreen[2] || fy > s_cameraScreen[3]) {
    ApplyRoll();
    return previous;
  }
  // The turn per update at full rate grows with elapsed time and s_speed.
  const float step = float(elapsed) * 1.5707964f * 0.001f * s_speed;
  m_mouseOffset[0] = m_mouseOffset[1] = 0.0f;
  const float left = s_dead[0], right = s_dead[1], top = s_dead[2], bottom = s_dead[3];
  // Inside the dead rectangle the view does not turn, unless the mouse is held at the centre.
  const bool inside = fx >= left && fx <= right && fy >= top && fy <= bottom;
  if (inside && !s_centerMouse) {
    if (!s_cameraLocked) ApplyRoll();
    return previous;
  }
  // A locked camera returns here without even applying roll.
  if (s_cameraLocked) return previous;
  if (s_centerMouse) {
    int32_t dx = 0, dy = 0;
    host->GetMouseMovement(dx, dy);
    // The rate is the velocity times the movement as a fraction of the screen: 80 pixels across
    // 800 with velocity 2 gives 0.2. The mouse goes back to the centre every update.
    m_lookRates[0] = s_lockX ? 0.0f : s_mouseVelocity * (float(dx) / float(sw));
    m_lookRates[1] = s_lockY ? 0.0f : s_mouseVelocity * (float(dy) / float(sh));
    host->SetMousePosition(sw / 2, sh / 2);
  } else {
    // The eight regions around the dead rectangle: columns left, within and
    // right of it, rows above, beside and below it.
    static constexpr int kRegionCursor[3][3] = {{0, 1, 2}, {7, 8, 3}, {6, 5, 4}};
    // Left of the rectangle and beside it vertically is column 0, row 1, so kRegionCursor gives 7,
    // and m_hoverCursors[7] becomes the cursor.
    const int column = fx < left ? 0 : fx > right ? 2 : 1;
    const int row = fy < top ? 0 : fy > bottom ? 2 : 1;
    m_mouseOffset[0] = column == 0 ? fx - left : column == 2 ? fx - right : 0.0f;
    m_mouseOffset[1] = row == 0 ? fy - top : row == 2 ? fy - bottom : 0.0f;
    const int32_t cursor = m_hoverCursors[kRegionCursor[row][column]];
    SetCursor(cursor);
    // The rate is the step scaled by how far past the dead edge the mouse is, over the left and
    // top margins. With left 0.2 and the mouse at x 0.1, the offset is -0.1 and the yaw rate is
    // -step/2. A left or top of 0 gives no turn.
    if (step != 0.0f && left != 0.0f && top != 0.0f) {
      m_lookRates[0] = step / left * m_mouseOffset[0];
      m_lookRates[1] = step / top * m_mouseOffset[1];
    } else {
      m_lookRates[0] = m_lookRates[1] = 0.0f;
    }
  }
  view.Rotate(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), m_lookRates[0]));
  view.Rotate(&view, CQuaternion(C3DVector(1, 0, 0), -m_lookRates[1]));
  // The view never tips past straight up or straight down.
  CQuaternion q;
  view.GetRotation(q, CFrame::s_pRootFrame);
  // a is the angle between the view's up vector and world y. At 100 degrees the view is turned
  // back 10 degrees about its own x axis, with the sign set by whether it faces up or down.
  C3DVector up = RotateVector(q, C3DVector(0, 1, 0));
  const float length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
  if (length > 0.0f) {
    const float a = std::acos(std::clamp(up.y / length, -1.0f, 1.0f)) * 180.0f / kPi;
    if (a > 90.0f) {
      const C3DVector forward = RotateVector(q, C3DVector(0, 0, 1));
      const float turn = forward.y >= 0.0f ? a - 90.0f : 90.0f - a;
      view.Rotate(&view, CQuaternion(C3DVector(1, 0, 0), turn * kPi / 180.0f));
    }
  }
  ApplyRoll();
  CQuaternion drawn, steered;
  camera.m_frame.GetRotation(drawn, CFrame::s_pRootFrame);
  view.GetRotation(steered, CFrame::s_pRootFrame);
  // The drawn camera goes halfway toward the steered view each update, so it lags behind the mouse
  // and catches up.
  camera.m_frame.SetRotation(CFrame::s_pRootFrame, QuaternionSlerp(drawn, steered, 0.5f));
  return previous;
}

bool CWarpItem::CenterCameraOn(const CCameraRecord& record, bool smooth) {
  CCamera& camera = GetCamera();
  CFrame& view = GetViewFrame();
  if (!smooth) {
    view.SetRotation(CFrame::s_pRootFrame, record.rotation);
    view.SetPosition(CFrame::s_pRootFrame, record.position);
    // An immediate centring also sets the position and uses a 4:3 aspect for the field of view.
    SetCameraFieldOfView(record.fieldOfView, 4, 3);
    camera.m_frame.SetRotation(CFrame::s_pRootFrame, record.rotation);
    m_smoothActive = 0;
    return true;
  }
  // A smooth turn starts from the drawn camera's rotation and field of view; Update moves it
  // toward the target.
  m_targetView = record;
  camera.m_frame.GetRotation(m_smoothStart, CFrame::s_pRootFrame);
  m_smoothProgress = 0.0f;
  m_smoothActive = 1;
  m_smoothStartFov = camera.m_fieldOfView;
  return true;
}

void CWarpItem::StopSmooth() {
  m_smoothActive = 0;
  CQuaternion q;
  GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  // The view frame is left where the camera is, so steering carries on from the visible pose.
  GetViewFrame().SetRotation(CFrame::s_pRootFrame, q);
}

// ---- Camera tracks ------------------------------------------------------------------------------

bool LoadFirstDatabaseTrack(const std::string& name, CAnimationTrack& track) {
  // The track is emptied first, so a failed load leaves a track with no frames.
  track = CAnimationTrack();
  CSceneDatabase database;
  bool loaded = false;
  // "db\\name.db" is tried before the bare name. A file whose parsing throws counts as not loaded,
  // and the next name is tried.
  for (const std::string& file : {"db\\" + name + ".db", name}) {
    CBFLoader loader;
    std::istream* in = loader.Open(file.c_str(), std::ios::in | std::ios::binary);
    if (!in) continue;
    try {
      database.Load(*in);
      loaded = true;
    } catch (const std::exception&) {
      loaded = false;
    }
    loader.Close(in);
    if (loaded) break;
  }
  if (!loaded || database.animations.empty()) return false;
  // The first animation in the database's order becomes the track.
  CAnimationTrack::BuildFromRecord(database.animations.begin()->second, track, false);
  return true;
}

void CWarpItem::CameraTrack(const char* name) {
  LoadCameraTrack(name);
  m_trackStart = TrackNow();
  // The track plays at 15 frames per second. It runs even when loading failed, and then ends at
  // the next update.
  m_trackRate = 15;
  m_trackRunning = 1;
}

bool CWarpItem::LoadCameraTrack(const char* name) {
  m_trackFrame = CFrame();
  const bool loaded = LoadFirstDatabaseTrack(name ? name : "", m_track);
  // Such a track plays empty: it ends at the next update.
  if (!loaded || m_track.frameCount == 0)
    LogMessage("Erreur( CWarpItem \\ LoadCameraTrack ) : Piste camera %s vide ou illisible !\n", name ? name : "");
  // An empty but readable track returns true; it is logged all the same.
  return loaded;
}

bool CWarpItem::UpdateCameraTrack(int32_t now) {
  if (!m_trackRunning) return true;
  // Started at 1000 ms and now at 3000 ms, the frame is 2000 * 15 / 1000 = 30.
  const int64_t frame = (int64_t(now) - m_trackStart) * m_trackRate / 1000;
  if (frame < int64_t(m_track.frameCount)) {
    CAnimationTrack::Evaluate(m_track, float(frame), &m_trackFrame, 31);
    C3DVector target, eye;
    m_trackFrame.GetPosition(target, CFrame::s_pRootFrame);
    GetCamera().m_frame.GetPosition(eye, CFrame::s_pRootFrame);
    CCameraRecord record;
    // The camera looks from its own position toward the track's point, with (0, -1, 0) as up. Each
    // update restarts a smooth turn toward this look.
    record.rotation.SetLookAt(C3DVector(target.x - eye.x, target.y - eye.y, target.z - eye.z), C3DVector(0, -1, 0));
    record.position = eye;
    record.fieldOfView = 1.3264503f;
    record.value = 1;
    CenterCameraOn(record, true);
    return true;
  }
  m_trackRunning = 0;
  // The script told of the track's end may destroy this item. The watch turns false then, and
  // Update stops at once.
  CWatch<CItem> self(this);
  if (CScriptManager* scripts = GetItemsHost()->GetScriptManager())
    scripts->ActionNotifyScript(m_scriptHandle, m_track.name.c_str(), "CameraTrackEnd", nullptr, 0);
  return self;
}
