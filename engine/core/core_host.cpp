/*
 * CCoreHost adapts the core to the host interfaces that the sprite, world, UI, font, script,
 * database, item, scene and audio code call through, and most of its methods forward straight to
 * CCore. Install puts this object and its member hosts into those global slots, and Uninstall
 * clears them only while this host is the installed one. Beyond forwarding, it does four jobs: it
 * tracks mouse buttons that a click has consumed across frames (ConsumeClick, EndFrame,
 * IsButtonDown), owns a GDI DIB section used as the text work surface, draws thumbnails and text
 * tiles in screen space, and wraps the file manager behind integer handles. CCoreAudioHost holds
 * sound notices raised while a long read keeps ambient sounds running and delivers them later, in
 * their order.
 */
#include "engine/core/core_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_entity.h"
#include "engine/base/log.h"
#include "engine/base/input.h"
#include "engine/base/window.h"
#include "engine/core/core.h"
#include "engine/items/items_seams.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/script/lua_debug_bridge.h"
#include "engine/script/script_host.h"
#include "engine/ui/message_box.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/video/subtitles.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/scene.h"

namespace {
// The host whose registrations are live. Uninstall checks it, so destroying a host that another
// Install has replaced leaves the newer host's slots alone.
CCoreHost* g_installed = nullptr;

// A JPEG picture at its own size: the backgrounds of menu pages and fixed
// views. Null (the picture's creation logged) when it cannot be shown.
CItem* MakePicture(const char* name, const char* file, Halvane::CSurface* surface, float x, float y) {
  auto* picture = new CJpegItem();
  if (picture->Create(name, file, surface, x, y)) return picture;
  // A picture whose Create fails is deleted here, so callers only ever own non-null results.
  delete picture;
  return nullptr;
}

// Long reads keep the current decor's ambient sounds running.
void KeepAmbianceRunning(CCore& core) {
  // With no host set, nothing runs and the ambience is not updated during the read.
  if (CCoreHost* host = core.GetHost()) host->KeepAmbianceRunning(core.GetCurDecorPtr());
}

// Notices held in one load beyond this are dropped (a sound that ends
// and loops again within a few milliseconds, through a load of minutes).
constexpr size_t kMaxHeldNotices = 4096;

}  // namespace

// The file access wraps the core's own file manager, and the item, audio and script member hosts
// all refer back to the same core.
CCoreHost::CCoreHost(CCore& core)
    : m_core(core), m_files(std::make_unique<CFileManagerAccess>(&core.GetFileManager())), m_items(core), m_audio(core), m_scripts(core) {}

CCoreHost::~CCoreHost() {
  // Unregistered first, so no global slot still points at this host while its text surface and
  // thumbnail texture are released.
  Uninstall();
  FreeTextSurface();
  ReleaseReference(m_thumbnailTexture);
}

// Later calls replace whatever another host had put in these slots. The database is also given the
// string manager and this host as its script host.
void CCoreHost::Install() {
  g_installed = this;
  SetVideoFileAccess(m_files.get());
  SetSpriteHost(this);
  SetWorldHost(this);
  SetUiHost(this);
  m_core.GetFontManager().SetHost(this);
  SetScriptHost(&m_scripts);
  SetDataBase(&m_core.GetDataBase());
  m_core.GetDataBase().SetStringManager(&m_core.GetStringManager());
  CSubtitles::SetStringManager(&m_core.GetStringManager());
  m_core.GetDataBase().SetScriptHost(this);
  SetItemsHost(&m_items);
  SetItemSceneHost(&m_scenes);
  audio::SetHost(&m_audio);
}

void CCoreHost::Uninstall() {
  if (g_installed != this) return;
  g_installed = nullptr;
  SetVideoFileAccess(nullptr);
  SetSpriteHost(nullptr);
  SetWorldHost(nullptr);
  SetUiHost(nullptr);
  m_core.GetFontManager().SetHost(nullptr);
  // The script and audio slots are cleared only while they still hold this host's members; every
  // other slot is cleared unconditionally.
  if (GetScriptHost() == &m_scripts) SetScriptHost(nullptr);
  SetDataBase(nullptr);
  CSubtitles::SetStringManager(nullptr);
  SetItemsHost(nullptr);
  SetItemSceneHost(nullptr);
  if (audio::GetHost() == &m_audio) audio::SetHost(nullptr);
}

void CCoreHost::EndFrame() {
  // Snapshot read by IsButtonDown with previous set, so "down now but not before" finds the first
  // frame of a press.
  m_previousButtons = g_mouse.buttons;
  // DirectInput reads the buttons afresh every frame, so a click consumed
  // in this frame is forgotten and a held button is seen again; window
  // messages only set a button when it goes down, so a consumed one stays
  // cleared until it is released.
  const CWindow* window = CWindow::GetCurrent();
  // With no current window, the message-input rule applies. Example: the left button is held and
  // consumed, so consumed is 1 and buttons is 1, and it stays consumed; once released, buttons is
  // 0 and the mask drops to 0.
  if (window && !window->ReadsMessageInput())
    m_consumedButtons = 0;
  else
    m_consumedButtons &= g_mouse.buttons;
}

CScriptManager* CCoreHost::GetScriptManager() { return &m_core.GetScriptManager(); }
CFileManager* CCoreHost::GetFileManager() { return &m_core.GetFileManager(); }
CStringManager* CCoreHost::GetStringManager() { return &m_core.GetStringManager(); }
Halvane::CSurface* CCoreHost::GetScreenSurface() { return &m_core.GetScreenSurface(); }
Halvane::CSurface* CCoreHost::GetRenderTarget() { return &m_core.GetBackBufferSurface(); }
uint16_t CCoreHost::GetScreenWidth() { return static_cast<uint16_t>(m_core.GetScreenWidth()); }
uint16_t CCoreHost::GetScreenHeight() { return static_cast<uint16_t>(m_core.GetScreenHeight()); }
void CCoreHost::RegisterSoundManager(CSoundManagerEx* manager) { m_core.RegisterSoundManager(manager); }
void CCoreHost::UnregisterSoundManager(CSoundManagerEx* manager) { m_core.UnRegisterSoundManager(manager); }
CItem* CCoreHost::LookupItem(const char* name) { return m_core.FindAnyItem(name); }

CScreen* CCoreHost::GetCurScene() { return m_core.GetCurScenePtr(); }

int32_t CCoreHost::GetCurSceneScriptHandle() {
  CScreen* scene = m_core.GetCurScenePtr();
  // -1 stands for "no scene" to callers.
  return scene ? scene->GetScriptHandle() : -1;
}
bool CCoreHost::IsIgnoredItem(const char* name) { return m_core.IsIgnoredItem(name); }
bool CCoreHost::TakeIgnoredItemsChanged() { return m_core.TakeIgnoredItemsChanged(); }
bool CCoreHost::IsFlareVisible() { return m_core.IsFlareVisible(); }
void CCoreHost::UpdateFlares(int32_t) { m_core.UpdateFlares(); }
void CCoreHost::DrawFlares() { m_core.DrawFlares(); }
void CCoreHost::ShiftHoverNames() { m_core.ShiftHoverNames(); }
int32_t CCoreHost::GetAmbianceSet() { return m_core.GetAmbianceSet(); }
bool CCoreHost::IsHardwareRendering() { return m_core.IsUseHardware(); }
int32_t CCoreHost::GetClockMs() { return static_cast<int32_t>(m_core.GetGameTime() * 1000.0); }
bool CCoreHost::DestroyRuntimeItem(CItem* item) { return m_core.DestroyItem(item); }
void CCoreHost::ForgetItem(CItem* item) { m_core.ForgetItem(item); }
void CCoreHost::StartTransition(int32_t kind) { m_core.StartTransition(kind); }
void CCoreHost::SetFixedCursor(int32_t index) { m_core.SetTempCursorIndex(index); }
CItem* CCoreHost::GetSubtitleItem() { return m_core.GetSubtitleItem(); }
std::string CCoreHost::GetProfileName() {
  const char* profile = m_core.SendCommand("GetProfile", "");
  // A null reply from the command becomes an empty name.
  return profile ? profile : "";
}


void CCoreHost::GetMousePosition(int32_t& x, int32_t& y) {
  x = g_mouse.x;
  y = g_mouse.y;
}

bool CCoreHost::IsButtonDown(int32_t button, bool previous) {
  // Buttons 0 to 7 map to bits 1 to 128; any other index is never down.
  if (button < 0 || button > 7) return false;
  const uint8_t bit = static_cast<uint8_t>(1u << button);
  // The previous frame's snapshot ignores consumption, while the current state masks out consumed
  // bits. Example: button 1 is bit 2, and after ConsumeClick marks it, IsButtonDown(1, false)
  // stays false until EndFrame clears the mask.
  if (previous) return (m_previousButtons & bit) != 0;
  return (g_mouse.buttons & ~m_consumedButtons & bit) != 0;
}

bool CCoreHost::IsCursorShown() { return m_core.GetCursorState().IsVisible(); }
void CCoreHost::ShowCursor(bool visible) { m_core.ShowCursor(visible); }
bool CCoreHost::SetCurCursor(int32_t index) { return m_core.SetCurCursor(index); }
CItem* CCoreHost::GetCursorItem() { return m_core.GetCurCursorItem(); }
void CCoreHost::DrawInterfaceCursor(CInterface* interface) {
  // Only the active interface gets the cursor drawn; requests from other interfaces are ignored.
  if (interface && interface == m_core.GetActiveInterface()) m_core.DrawInterfaceCursor();
}
CCamera* CCoreHost::GetInterfaceCamera() { return &m_core.GetInterfaceCamera(); }

CWidgetBase* CCoreHost::CreateWidget(const char* name, float x, float y, float w, float h, bool container) {
  return NewInterfaceWidget(name, x, y, w, h, container);
}

CItem* CCoreHost::CreateHintText(const char* text, uint8_t font, uint32_t colour, uint32_t background) {
  return NewHintTextItem(text, font, colour, background);
}

CItem* CCoreHost::CreatePicture(const char* name, const char* file, Halvane::CSurface* surface, float x, float y) {
  return MakePicture(name, file, surface, x, y);
}

CWidgetBase* CCoreHost::OpenMessageBox(const CMessageBoxRequest& request) {
  CMsgBox& box = CMsgBox::Instance();
  CMsgBox::ResultFunction result;
  // The box's first callback argument is dropped. Without a request callback the result function
  // stays empty.
  if (request.callback)
    result = [callback = request.callback](int32_t, int32_t button, int32_t value) { callback(button, value); };
  // hasText picks the literal text; otherwise the text is looked up by textId. Both open the same
  // single box instance.
  if (request.hasText)
    box.OpenText(0, request.kind, request.text.c_str(), std::move(result), request.value, request.scriptHandle);
  else
    box.Open(0, request.kind, request.textId, std::move(result), request.value, request.scriptHandle);
  return box.GetBox();
}

void CCoreHost::DeleteMessageBox() { CMsgBox::Instance().Destroy(); }

void CCoreHost::MessageBoxEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  CMsgBox::Instance().OnSignal(widget, code, argument);
}

CSaveManager* CCoreHost::GetSaveManager() { return m_core.GetSaveManager(); }
HWND CCoreHost::GetMainWindow() { return m_core.GetWindowHandle(); }
int32_t CCoreHost::GetCharacterSet() { return CCore::GetCharacterSet(); }

void CCoreHost::DrawThumbnail(const Halvane::CSurface& picture, int32_t x, int32_t y) {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  // Nothing is drawn without display settings or for an empty picture.
  if (!settings || picture.width <= 0 || picture.height <= 0) return;
  const uint32_t w = uint32_t(picture.width), h = uint32_t(picture.height);
  // The texture is kept while the picture's size stays the same and is recreated when it changes.
  // If creation fails, nothing is drawn and the reference stays null, so the next call tries
  // again.
  if (!m_thumbnailTexture || m_thumbnailTexture->m_width != w || m_thumbnailTexture->m_height != h) {
    ReleaseReference(m_thumbnailTexture);
    m_thumbnailTexture = AddReference(CDisplay::Create2DTexture(w, h, CPixelFormat::X8R8G8B8, 1, 0, nullptr));
    if (!m_thumbnailTexture) return;
  }
  // Uploaded on every call, so a changed picture of the same size shows at once.
  m_thumbnailTexture->Upload(0, const_cast<Halvane::CSurface&>(picture));
  PushRenderState(false);
  SetCullMode(0);
  SetDepthTest(0);
  SetFillMode(2);
  SetScreenSpaceMatrices(float(settings->width), float(settings->height));
  // Colour and alpha select the texture alone.
  SetTextureCombine(0, 0, 2, 3, 0, 2, 3);
  SetBlend(false);
  SetTextureFilter(0, 1, 1, 0);
  SetTexture(0, m_thumbnailTexture);
  // A quad at one texel per pixel: a 160×120 picture at (10, 20) covers x 10 to 170 and y 20 to
  // 140.
  Begin(kPrimitiveTriangleFan);
  TexCoord(0, 0.0f, 0.0f);
  Vertex(float(x), float(y), 0.0f);
  TexCoord(0, 1.0f, 0.0f);
  Vertex(float(x) + float(w), float(y), 0.0f);
  TexCoord(0, 1.0f, 1.0f);
  Vertex(float(x) + float(w), float(y) + float(h), 0.0f);
  TexCoord(0, 0.0f, 1.0f);
  Vertex(float(x), float(y) + float(h), 0.0f);
  End();
  SetTexture(0, nullptr);
  PopRenderState();
}

CInterface* CCoreHost::GetRootInterface() { return m_core.GetRootInterface(); }
CInterface* CCoreHost::GetActiveInterface() { return m_core.GetActiveInterface(); }

CFontManager* CCoreHost::GetFontManager() { return &m_core.GetFontManager(); }

void CCoreHost::DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour) {
  ::DrawFilledRect(surface, rectangle, uint32_t(colour));
}

// Only the left, right and middle buttons that are down at this moment are marked; buttons pressed
// later are not affected.
void CCoreHost::ConsumeClick() { m_consumedButtons |= g_mouse.buttons & (kMouseLeft | kMouseRight | kMouseMiddle); }

bool CCoreHost::IsTransitionRunning() { return m_core.IsTransitionRunning(); }
// A maker set on this host takes priority over the sprite items' default maker.
CSpritePartMaker* CCoreHost::GetSpritePartMaker() { return m_spriteParts ? m_spriteParts : GetSprItemMaker(); }

Halvane::CSurface* CCoreHost::GetWorkSurface() { return &m_textSurface; }

void CCoreHost::CreateTextSurface(int32_t width, int32_t height) {
  FreeTextSurface();
  // Any earlier surface is freed first, so a zero or negative size leaves no text surface at all.
  if (width <= 0 || height <= 0) return;
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  info.biPlanes = 1;
  info.biCompression = BI_RGB;
  info.biBitCount = 32;
  info.biWidth = width;
  // 32-bit rows, for example 800×600 gives 1,920,000 bytes of pixels reachable through bits.
  info.biHeight = -height;  // top row first
  m_textDC = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  if (m_textDC)
    m_textBitmap = CreateDIBSection(m_textDC, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  // Any failed step frees whatever was made, so either the DC, the bitmap and the surface all
  // exist or none does.
  if (!m_textBitmap || !bits) {
    FreeTextSurface();
    return;
  }
  // The DC's previous object is kept so FreeTextSurface can select it back before the bitmap is
  // deleted.
  m_textPrevious = SelectObject(m_textDC, m_textBitmap);
  // The surface writes straight into the DIB's pixels, so GDI text drawn through m_textDC shows in
  // it without copying.
  m_textSurface.Attach(width, height, CPixelFormat(CPixelFormat::X8R8G8B8), static_cast<uint8_t*>(bits));
}

void CCoreHost::FreeTextSurface() {
  // The surface is detached before its pixels go. The bitmap is deselected before deletion, and
  // the fields are nulled so a repeated call does nothing more.
  m_textSurface.Free();
  if (m_textDC && m_textPrevious) SelectObject(m_textDC, m_textPrevious);
  if (m_textBitmap) DeleteObject(m_textBitmap);
  if (m_textDC) DeleteDC(m_textDC);
  m_textDC = nullptr;
  m_textBitmap = nullptr;
  m_textPrevious = nullptr;
}

HDC CCoreHost::GetSurfaceDC(Halvane::CSurface& surface) {
  // The text surface's DC is handed out directly because its bitmap stays selected. Other surfaces
  // use the base host's DC.
  if (&surface == &m_textSurface && m_textDC) return m_textDC;
  return CUiHost::GetSurfaceDC(surface);
}

void CCoreHost::ReleaseSurfaceDC(Halvane::CSurface& surface, HDC dc) {
  if (&surface == &m_textSurface && dc == m_textDC) return;  // it stays selected
  CUiHost::ReleaseSurfaceDC(surface, dc);
}

// Without settings no state is pushed and false is returned. EndTiles pops only when m_tileSize is
// non-zero, so every DrawTile must come between a successful BeginTiles and EndTiles.
bool CCoreHost::BeginTiles(int32_t tileSize) {
  if (!CDisplay::GetSettings()) return false;
  m_tileSize = tileSize;
  const CDisplaySettings* settings = CDisplay::GetSettings();
  PushRenderState(false);
  SetCullMode(0);
  SetDepthTest(0);
  SetFillMode(2);
  SetScreenSpaceMatrices(float(settings->width), float(settings->height));
  SetColorOverride(true);
  // The tile's texels times the text colour.
  SetTextureCombine(0, 3, 3, 0, 3, 3, 0);
  SetBlend(true);
  SetBlendFunc(7, 0, 9);
  return true;
}

void CCoreHost::DrawTile(const uint32_t* tile, int32_t tileSize, const CTextTileQuad& quad, const CColor& colour) {
  Halvane::CDirectDrawSurface* surface = m_core.GetTextTileSurface(tileSize);
  // Nothing is drawn if the shared tile surface is missing, has no texture or is narrower than the
  // tile.
  if (!surface || !surface->GetTexture() || surface->width < tileSize) return;
  // Only the texels the quad shows are uploaded.
  const int32_t usedWidth = std::clamp(int32_t(std::ceil(quad.u1 * float(tileSize))), 1, tileSize);
  const int32_t usedHeight = std::clamp(int32_t(std::ceil(quad.v1 * float(tileSize))), 1, tileSize);
  const CRectangle area(0, usedHeight - 1, usedWidth - 1, 0);
  surface->LockViewport(&area);
  // A lock that yields no pixels is undone and the tile is skipped.
  if (!surface->data) {
    surface->UnlockViewport(&area);
    return;
  }
  for (int32_t y = 0; y < usedHeight; ++y)
    std::memcpy(surface->Row(y), tile + size_t(y) * size_t(tileSize), size_t(usedWidth) * 4);
  surface->UnlockViewport(&area);
  const float extent = float(surface->width);
  // Scaled from tile units to the surface. With tileSize 32 on a 64-wide surface, u1 0.4 becomes
  // 0.2. v is scaled by the width too, so the surface is taken as square, as NewTileSurface makes
  // it.
  const float u0 = quad.u0 * tileSize / extent, u1 = quad.u1 * tileSize / extent;
  const float v0 = quad.v0 * tileSize / extent, v1 = quad.v1 * tileSize / extent;
  SetConstantColor(colour);
  SetTexture(0, surface->GetTexture());
  Begin(kPrimitiveTriangleFan);
  TexCoord(0, u0, v0);
  Vertex(quad.left, quad.top, 0.0f);
  TexCoord(0, u1, v0);
  Vertex(quad.right, quad.top, 0.0f);
  TexCoord(0, u1, v1);
  Vertex(quad.right, quad.bottom, 0.0f);
  TexCoord(0, u0, v1);
  Vertex(quad.left, quad.bottom, 0.0f);
  End();
  SetTexture(0, nullptr);
}

void CCoreHost::EndTiles() {
  // The state pushed by BeginTiles is restored once, whatever number of tiles were drawn.
  if (m_tileSize) PopRenderState();
  m_tileSize = 0;
}

int32_t CCoreHost::NewHandle() { return NewScriptHandle(); }
bool CCoreHost::CreateScript(int32_t handle, const char* fileName) {
  return m_core.GetScriptManager().CreateScript(nullptr, handle, fileName);
}
bool CCoreHost::InitializeScript(int32_t handle) { return m_core.GetScriptManager().InitializeScript(handle); }
bool CCoreHost::DestroyScript(int32_t handle) { return m_core.GetScriptManager().DestroyScript(handle); }

int32_t CCoreHost::Open(const char* name, const char* mode) {
  int32_t handle = 0;
  // A return of 0 means failure, so a handle of 0 is never passed back as open.
  if (m_files->Open(&handle, name, mode)) return handle;
  // A failed open keeps its handle, so it is closed here.
  m_files->Close(handle);  // a failed open keeps its handle until closed
  return 0;
}

int32_t CCoreHost::Close(int32_t handle) {
  m_files->Close(handle);
  return 0;
}

bool CCoreHost::GetExtent(int32_t handle, int64_t* size, int64_t* position) {
  const int64_t total = m_files->GetSize(handle), at = m_files->Tell(handle);
  // A negative size or position from the file manager means failure; either output pointer may be
  // null.
  if (total < 0 || at < 0) return false;
  if (size) *size = total;
  if (position) *position = at;
  return true;
}

int32_t CCoreHost::Read(int32_t handle, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t read = m_files->Read(handle, buffer, uint32_t(count));
  // Errors and end of file both come back as 0 bytes.
  return read > 0 ? int32_t(read) : 0;
}

// Called between chunks of a long read, so the ambience keeps playing. Sound notices raised
// meanwhile are held by the audio host.
void CCoreHost::BeforeReadChunk() { ::KeepAmbianceRunning(m_core); }

CPixelFormat CCoreHost::GetDisplayFormat() { return m_core.GetScreenFormat(); }
bool CCoreHost::IsHardware() { return m_core.IsUseHardware(); }

CSpriteCameraSizes CCoreHost::GetCameraSizes() {
  CSpriteCameraSizes sizes;
  sizes.screenWidth = float(m_core.GetScreenCamera().m_width);
  sizes.screenHeight = float(m_core.GetScreenCamera().m_height);
  sizes.interfaceWidth = float(m_core.GetInterfaceCamera().m_width);
  sizes.interfaceHeight = float(m_core.GetInterfaceCamera().m_height);
  return sizes;
}

Halvane::CDirectDrawSurface* CCoreHost::GetWorkSurface(int32_t size) { return m_core.GetWorkSurface(size); }

std::unique_ptr<Halvane::CDirectDrawSurface> CCoreHost::NewTileSurface(int32_t side) {
  // Software rendering gets no tile surface; the caller receives null.
  if (!m_core.IsUseHardware()) return nullptr;
  auto surface = std::make_unique<Halvane::CDirectDrawSurface>();
  // Square, side by side, in the work-surface format that hardware rendering uses.
  surface->Create(side, side, m_core.GetWorkSurfaceFormat(), 65);
  return surface;
}

void CCoreHost::EnableZones(bool on) { CZoneItem::EnableZones(on); }
void CCoreHost::EnableSprites(bool on) { CSpwItem::EnableSprites(on); }
bool CCoreHost::AreZonesEnabled() { return CZoneItem::AreZonesEnabled(); }
bool CCoreHost::AreSpritesEnabled() { return CSpwItem::AreSpritesEnabled(); }
void CCoreHost::SetCameraScreen(float left, float right, float top, float bottom) {
  CWarpItem::SetCameraScreen(left, right, top, bottom);
}

// ---- The scene items' host ---------------------------------------------------------------

int32_t CCoreItemsHost::GetScreenWidth() { return m_core.GetScreenWidth(); }
int32_t CCoreItemsHost::GetScreenHeight() { return m_core.GetScreenHeight(); }
Halvane::CSurface* CCoreItemsHost::GetDrawSurface() { return &m_core.GetScreenSurface(); }
CPixelFormat CCoreItemsHost::GetTextureFormat() { return m_core.GetWorkSurfaceFormat(); }
int32_t CCoreItemsHost::GetDataSet() { return m_core.GetDataSet(); }
bool CCoreItemsHost::IsHardware() { return m_core.IsUseHardware(); }
bool CCoreItemsHost::IsFullScreen() { return m_core.IsFullScreen(); }
double CCoreItemsHost::GetGameTime() { return m_core.GetGameTime(); }
CScriptManager* CCoreItemsHost::GetScriptManager() { return &m_core.GetScriptManager(); }
CFileManager* CCoreItemsHost::GetFileManager() { return &m_core.GetFileManager(); }

void CCoreItemsHost::GetMousePosition(int32_t& x, int32_t& y) {
  x = g_mouse.x;
  y = g_mouse.y;
}

void CCoreItemsHost::SetMousePosition(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
}

void CCoreItemsHost::GetMouseMovement(int32_t& dx, int32_t& dy) {
  dx = g_mouse.deltaX;
  dy = g_mouse.deltaY;
}

bool CCoreItemsHost::IsLeftClick() {
  CWorldHost* world = GetWorldHost();
  // True only on the first frame of a press: down now, not down in EndFrame's snapshot, and not
  // consumed. It goes through the installed world host.
  return world->IsButtonDown(0, false) && !world->IsButtonDown(0, true);
}

// Marks the held buttons as consumed, so IsLeftClick and IsButtonDown ignore them until released.
void CCoreItemsHost::ClearButtons() { GetUiHost()->ConsumeClick(); }
bool CCoreItemsHost::IsCursorShown() { return m_core.GetCursorState().IsVisible(); }
bool CCoreItemsHost::SetCurCursor(int32_t index) { return m_core.SetCurCursor(index); }
bool CCoreItemsHost::IsCursorClaimed() { return m_core.IsCursorClaimed(); }
void CCoreItemsHost::SetCursorClaimed(bool on) { m_core.SetCursorClaimed(on); }
std::string CCoreItemsHost::GetHoverName() { return m_core.GetHoverItemName(); }
void CCoreItemsHost::SetHoverName(const std::string& name) { m_core.SetHoverItemName(name.c_str()); }
std::string CCoreItemsHost::GetClaimedName() { return m_core.GetLastHoverItemName(); }
void CCoreItemsHost::SetClaimedName(const std::string& name) { m_core.SetClaimedItemName(name.c_str()); }

void CCoreItemsHost::QueueLevelChange(const char* level, const char* decor, const char* scene) {
  m_core.QueueLevelChange(level, decor, scene);
}

void CCoreItemsHost::QueueSceneChange(const char* level, const char* decor, const char* scene, const char* video,
                                      const char* animation) {
  m_core.QueueSceneChange(level, decor, scene, video, animation);
}

void CCoreItemsHost::UpdateAmbiance() { KeepAmbianceRunning(m_core); }

Halvane::CDirectDrawSurface* CCoreItemsHost::GetWorkSurface(int32_t size) { return m_core.GetWorkSurface(size); }

CItem* CCoreItemsHost::CreatePictureItem(const char* name, const char* file) {
  return MakePicture(name, file, &m_core.GetScreenSurface(), 0.0f, 0.0f);
}

// ---- Audio ------------------------------------------------------------------------------------

CFileManager* CCoreAudioHost::GetFileManager() { return &m_core.GetFileManager(); }

void CCoreAudioHost::SoundNotify(int32_t script, const char* name, bool looped, bool ended, uint8_t category) {
  // m_holding is above zero only while KeepAmbianceRunning is inside a decor update.
  if (m_holding == 0) {
    if (m_held.empty()) {
      m_core.GetScriptManager().SoundNotifyScript(script, name, looped, ended, category);
      return;
    }
    // What a load held happened first: it is told first. Those scripts may
    // end what owns the caller's text, so the name is copied before.
    const std::string copy = name ? name : "";
    DeliverHeldNotices();
    // A null name stays null for the script manager, while held notices store it as an empty
    // string.
    m_core.GetScriptManager().SoundNotifyScript(script, name ? copy.c_str() : nullptr, looped, ended, category);
    return;
  }
  // At most 4096 notices are held; later ones are dropped, and the first drop is logged once until
  // the next delivery.
  if (m_held.size() < kMaxHeldNotices) {
    m_held.push_back({script, name ? name : "", looped, ended, category});
  } else if (!m_overflowLogged) {
    m_overflowLogged = true;
    LogMessage("Erreur( CCore \\ SoundNotify ) : trop de notifications de sons pendant un chargement !\n");
  }
}

void CCoreAudioHost::KeepAmbianceRunning(CDecor* decor) {
  if (!decor) return;
  // Held until the update is over, however it leaves.
  struct Hold {
    int32_t& count;
    // Counting lets updates nest; the destructor lowers the count even when UpdateAmbiance throws.
    explicit Hold(int32_t& held) : count(held) { ++count; }
    ~Hold() { --count; }
  } hold(m_holding);
  decor->UpdateAmbiance();
}

void CCoreAudioHost::DeliverHeldNotices() {
  if (m_held.empty()) return;
  // A notice delivered may start another load, whose notices wait for the
  // next frame.
  std::vector<HeldNotice> held;
  // Swapped out, so notices raised during delivery go into a fresh m_held and the loop's vector is
  // not changed under it.
  held.swap(m_held);
  m_overflowLogged = false;
  for (const HeldNotice& notice : held)
    m_core.GetScriptManager().SoundNotifyScript(notice.script, notice.name.c_str(), notice.looped, notice.ended,
                                                notice.category);
}

int32_t CCoreAudioHost::GetRootInterfaceScript() {
  CInterface* root = m_core.GetRootInterface();
  return root ? root->GetScriptHandle() : -1;
}

void CCoreAudioHost::DoScriptString(const char* text) { m_core.GetScriptManager().DoString(text); }

bool CCoreAudioHost::GetListenerFrame(float position[3], float front[3]) {
  // Only a scene that has its panorama view places the listener.
  CScene* scene = m_core.GetCurScenePtr();
  if (!scene || !scene->GetSceneItem()) return false;
  CFrame* frame = scene->GetCameraFrame();
  if (!frame) return false;
  C3DVector origin;
  frame->GetPosition(origin, CFrame::s_pRootFrame);
  // front is the camera's z axis in root space. Example: an unrotated camera at (1, 2, 3) maps the
  // point to (1, 2, 4), so front is (0, 0, 1).
  const C3DVector axis = frame->TransformToRoot(C3DVector(0.0f, 0.0f, 1.0f));
  position[0] = origin.x, position[1] = origin.y, position[2] = origin.z;
  front[0] = axis.x - origin.x, front[1] = axis.y - origin.y, front[2] = axis.z - origin.z;
  return true;
}

CSM3DParams* CCoreAudioHost::FindSpritePointParams(const char* item, const char* state) {
  CScene* scene = m_core.GetCurScenePtr();
  if (!scene || !item || !state) return nullptr;
  // The first sprite item with the name decides. If its state has no sound set, null is returned
  // without looking at later items.
  for (CItem* sprite : scene->GetSpriteItems()) {
    auto* spw = dynamic_cast<CSpwItem*>(sprite);
    if (!spw || spw->GetName() != item) continue;
    const CSoundEntity* entity = spw->GetStateSoundSet(state);
    return entity ? &const_cast<CSoundEntity*>(entity)->GetParams() : nullptr;
  }
  return nullptr;
}

void CCoreAudioHost::RecordSceneSoundName(const char* name) {
  // Without a scene or a name, nothing is recorded; otherwise the name is the key and the value.
  if (CScene* scene = m_core.GetCurScenePtr(); scene && name) scene->GetSoundNames().emplace(name, name);
}

// Truncated to milliseconds: 1.5 s of game time gives 1500.
uint32_t CCoreAudioHost::GetGameTimeMs() { return static_cast<uint32_t>(m_core.GetGameTime() * 1000.0); }

// ---- Scripts ----------------------------------------------------------------------------------

CScriptManager* CCoreScriptHost::GetScriptManager() { return &m_core.GetScriptManager(); }

CFileManager* CCoreScriptHost::GetFileManager() { return &m_core.GetFileManager(); }

void CCoreScriptHost::OnAction(int32_t handle, const char* name, const char* event, void* data, uint32_t value) {
  m_core.OnAction(handle, name, event, data, static_cast<int32_t>(value));
}

// Each new Lua state gets the database functions; they are removed from it again as it closes.
void CCoreScriptHost::OnStateOpened(lua_State* L) { RegisterDataBaseLuaFunctions(L); }

void CCoreScriptHost::OnStateClosing(lua_State* L) { RemoveDataBaseLuaFunctions(L); }

// The debug bridge is tied to the core's main window.
CLuaDebugServer* CCoreScriptHost::CreateDebugServer() { return MakeLuaDebugBridge(m_core.GetWindowHandle()); }
