#include "engine/core/core_host.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/audio_seams.h"
#include "engine/base/input.h"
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
#include "engine/script/script_host.h"
#include "engine/ui/screen_fx_host.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"

namespace {
CCoreHost* g_installed = nullptr;

void ActionHook(int32_t handle, const char* name, const char* event, void* data, uint32_t value) {
  if (CCore* core = GetCoreInstance()) core->OnAction(handle, name, event, data, static_cast<int32_t>(value));
}
}  // namespace

CCoreHost::CCoreHost(CCore& core)
    : m_core(core), m_files(std::make_unique<CFileManagerAccess>(&core.GetFileManager())), m_items(core) {}

CCoreHost::~CCoreHost() { Uninstall(); }

void CCoreHost::Install() {
  g_installed = this;
  SetVideoFileAccess(m_files.get());
  SetSpriteFileAccess(this);
  SetSpriteHost(this);
  SetWorldHost(this);
  SetUiHost(this);
  m_core.GetFontManager().SetHost(this);
  SetScriptManager(&m_core.GetScriptManager());
  SetScriptFileManager(&m_core.GetFileManager());
  SetScriptActionHook(&ActionHook);
  SetDataBase(&m_core.GetDataBase());
  m_core.GetDataBase().SetStringManager(&m_core.GetStringManager());
  m_core.GetDataBase().SetScriptHost(this);
  items::SetFileManager(&m_core.GetFileManager());
  SetItemsHost(&m_items);
  audio::SetFileManager(&m_core.GetFileManager());
  audio::SetSoundNotifyHandler([this](int32_t script, const char* name, bool looped, bool ended, uint8_t category) {
    m_core.GetScriptManager().SoundNotifyScript(script, name, looped, ended, category);
  });
  audio::SetRootInterfaceScriptSource([this]() -> int32_t {
    CInterface* root = m_core.GetRootInterface();
    return root ? root->GetScriptHandle() : -1;
  });
  audio::SetDoStringHandler([this](const char* text) { m_core.GetScriptManager().DoString(text); });
  audio::SetGameTimeSource([this]() { return static_cast<uint32_t>(m_core.GetGameTime() * 1000.0); });
}

void CCoreHost::Uninstall() {
  if (g_installed != this) return;
  g_installed = nullptr;
  SetVideoFileAccess(nullptr);
  SetSpriteFileAccess(nullptr);
  SetSpriteHost(nullptr);
  SetWorldHost(nullptr);
  SetUiHost(nullptr);
  m_core.GetFontManager().SetHost(nullptr);
  SetScriptManager(nullptr);
  SetScriptFileManager(nullptr);
  SetScriptActionHook(nullptr);
  SetDataBase(nullptr);
  items::SetFileManager(nullptr);
  SetItemsHost(nullptr);
  audio::SetFileManager(nullptr);
  audio::SetSoundNotifyHandler(nullptr);
  audio::SetRootInterfaceScriptSource(nullptr);
  audio::SetDoStringHandler(nullptr);
  audio::SetGameTimeSource(nullptr);
}

void CCoreHost::EndFrame() {
  m_previousButtons = g_mouse.buttons;
  m_consumedButtons &= g_mouse.buttons;
}

CScriptManager* CCoreHost::GetScriptManager() { return &m_core.GetScriptManager(); }
CFileManager* CCoreHost::GetFileManager() { return &m_core.GetFileManager(); }
CStringManager* CCoreHost::GetStringManager() { return &m_core.GetStringManager(); }
Halvane::CSurface* CCoreHost::GetScreenSurface() { return &m_core.GetScreenSurface(); }
uint16_t CCoreHost::GetScreenWidth() { return static_cast<uint16_t>(m_core.GetScreenWidth()); }
uint16_t CCoreHost::GetScreenHeight() { return static_cast<uint16_t>(m_core.GetScreenHeight()); }
void CCoreHost::RegisterSoundManager(CSoundManagerEx* manager) { m_core.RegisterSoundManager(manager); }
void CCoreHost::UnregisterSoundManager(CSoundManagerEx* manager) { m_core.UnRegisterSoundManager(manager); }
CItem* CCoreHost::LookupItem(const char* name) { return m_core.FindAnyItem(name); }

void CCoreHost::GetMousePosition(int32_t& x, int32_t& y) {
  x = g_mouse.x;
  y = g_mouse.y;
}

bool CCoreHost::IsButtonDown(int32_t button, bool previous) {
  if (button < 0 || button > 7) return false;
  const uint8_t bit = static_cast<uint8_t>(1u << button);
  if (previous) return (m_previousButtons & bit) != 0;
  return (g_mouse.buttons & ~m_consumedButtons & bit) != 0;
}

bool CCoreHost::IsCursorShown() { return m_core.GetCursorState().IsVisible(); }
void CCoreHost::ShowCursor(bool visible) { m_core.ShowCursor(visible); }
bool CCoreHost::SetCurCursor(int32_t index) { return m_core.SetCurCursor(index); }
CItem* CCoreHost::GetCursorItem() { return m_core.GetCurCursorItem(); }
CCamera* CCoreHost::GetInterfaceCamera() { return &m_core.GetInterfaceCamera(); }

CWidgetBase* CCoreHost::CreateWidget(const char* name, float x, float y, float w, float h, bool container) {
  return NewInterfaceWidget(name, x, y, w, h, container);
}

CItem* CCoreHost::CreateHintText(const char* text, uint8_t font, uint32_t colour, uint32_t background) {
  return NewHintTextItem(text, font, colour, background);
}

CInterface* CCoreHost::GetRootInterface() { return m_core.GetRootInterface(); }
CInterface* CCoreHost::GetActiveInterface() { return m_core.GetActiveInterface(); }

CFontManager* CCoreHost::GetFontManager() { return &m_core.GetFontManager(); }

void CCoreHost::DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour) {
  ::DrawFilledRect(surface, rectangle, uint32_t(colour));
}

void CCoreHost::ConsumeClick() { m_consumedButtons |= g_mouse.buttons & (kMouseLeft | kMouseRight | kMouseMiddle); }

Halvane::CSurface* CCoreHost::GetWorkSurface() { return &m_core.GetMeasureSurface(); }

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
  Halvane::CDirectDrawSurface* surface = m_core.GetWorkSurface(tileSize);
  if (!surface || !surface->GetTexture() || surface->width < tileSize) return;
  surface->VirtualLock(0);
  if (!surface->data) {
    surface->VirtualUnlock();
    return;
  }
  for (int32_t y = 0; y < tileSize; ++y)
    std::memcpy(surface->Row(y), tile + size_t(y) * size_t(tileSize), size_t(tileSize) * 4);
  surface->VirtualUnlock();
  const float extent = float(surface->width);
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
  if (m_files->Open(&handle, name, mode)) return handle;
  m_files->Close(handle);  // a failed open keeps its handle until closed
  return 0;
}

int32_t CCoreHost::Close(int32_t handle) {
  m_files->Close(handle);
  return 0;
}

bool CCoreHost::GetExtent(int32_t handle, int64_t* size, int64_t* position) {
  const int64_t total = m_files->GetSize(handle), at = m_files->Tell(handle);
  if (total < 0 || at < 0) return false;
  if (size) *size = total;
  if (position) *position = at;
  return true;
}

int32_t CCoreHost::Read(int32_t handle, void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const int64_t read = m_files->Read(handle, buffer, uint32_t(count));
  return read > 0 ? int32_t(read) : 0;
}

void CCoreHost::BeforeReadChunk() {
  // Decors keep their ambient sounds running through long reads once they
  // join the world model; nothing plays before.
}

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

void CCoreHost::EnableZones(bool on) { CZoneItem::EnableZones(on); }
void CCoreHost::EnableSprites(bool on) { CSpwItem::EnableSprites(on); }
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
  return world->IsButtonDown(0, false) && !world->IsButtonDown(0, true);
}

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

Halvane::CDirectDrawSurface* CCoreItemsHost::GetWorkSurface(int32_t size) { return m_core.GetWorkSurface(size); }
