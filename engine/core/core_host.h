// What the modules below the core ask of it, answered by the running core:
// the world model's host (services, screen, pointer, cursors, widgets), the
// interface items' host (fonts, filled boxes, clicks) and the font manager's
// host (surfaces and the text tiles drawn through the device). The core owns
// one and installs it while it is created.
#pragma once

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_seams.h"
#include "engine/files/database.h"
#include "engine/script/script_host.h"
#include "engine/items/items_seams.h"
#include "engine/items/scene_host.h"
#include "engine/render/spr.h"
#include "engine/video/video_files.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

class C2DTexture;
class CCore;

// The core as the scene items see it (screen, mouse and cursor, hover
// names, jumps, work surfaces); installed with the core's host.
class CCoreItemsHost final : public CItemsHost {
 public:
  explicit CCoreItemsHost(CCore& core) : m_core(core) {}

  int32_t GetScreenWidth() override;
  int32_t GetScreenHeight() override;
  Halvane::CSurface* GetDrawSurface() override;
  CPixelFormat GetTextureFormat() override;
  int32_t GetDataSet() override;
  bool IsHardware() override;
  bool IsFullScreen() override;
  double GetGameTime() override;
  CScriptManager* GetScriptManager() override;
  CFileManager* GetFileManager() override;
  void GetMousePosition(int32_t& x, int32_t& y) override;
  void SetMousePosition(int32_t x, int32_t y) override;
  void GetMouseMovement(int32_t& dx, int32_t& dy) override;
  bool IsLeftClick() override;
  void ClearButtons() override;
  bool IsCursorShown() override;
  bool SetCurCursor(int32_t index) override;
  bool IsCursorClaimed() override;
  void SetCursorClaimed(bool on) override;
  std::string GetHoverName() override;
  void SetHoverName(const std::string& name) override;
  std::string GetClaimedName() override;
  void SetClaimedName(const std::string& name) override;
  void QueueLevelChange(const char* level, const char* decor, const char* scene) override;
  void QueueSceneChange(const char* level, const char* decor, const char* scene, const char* video,
                        const char* animation) override;
  void UpdateAmbiance() override;
  Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size) override;
  CItem* CreatePictureItem(const char* name, const char* file) override;

 private:
  CCore& m_core;
};

// The core as the audio module sees it: its log and configuration, its
// file manager, scripts, current scene and game time.
class CCoreAudioHost final : public CAudioHost {
 public:
  explicit CCoreAudioHost(CCore& core) : m_core(core) {}

  CFileManager* GetFileManager() override;
  // While a load keeps a decor's sounds running, what they tell scripts is
  // held and delivered with the next frame, or before a notice told at once
  // after the load, in order: no script runs in the middle of a load.
  void SoundNotify(int32_t script, const char* name, bool looped, bool ended, uint8_t category) override;
  void KeepAmbianceRunning(CDecor* decor);
  void DeliverHeldNotices();
  size_t GetHeldNoticeCount() const { return m_held.size(); }
  int32_t GetRootInterfaceScript() override;
  void DoScriptString(const char* text) override;
  bool GetListenerFrame(float position[3], float front[3]) override;
  CSM3DParams* FindSpritePointParams(const char* item, const char* state) override;
  void RecordSceneSoundName(const char* name) override;
  uint32_t GetGameTimeMs() override;

 private:
  struct HeldNotice {
    int32_t script;
    std::string name;
    bool looped;
    bool ended;
    uint8_t category;
  };
  CCore& m_core;
  int32_t m_holding = 0;
  std::vector<HeldNotice> m_held;
  bool m_overflowLogged = false;
};

// The core as the script module sees it: its script manager and files, its
// action hook, the card database's functions in every state, the debugger
// bridge.
class CCoreScriptHost final : public CScriptHost {
 public:
  explicit CCoreScriptHost(CCore& core) : m_core(core) {}

  CScriptManager* GetScriptManager() override;
  CFileManager* GetFileManager() override;
  void OnAction(int32_t handle, const char* name, const char* event, void* data, uint32_t value) override;
  void OnStateOpened(lua_State* L) override;
  void OnStateClosing(lua_State* L) override;
  CLuaDebugServer* CreateDebugServer() override;

 private:
  CCore& m_core;
};

class CCoreHost final : public CWorldHost,
                        public CUiHost,
                        public CDataBaseScriptHost,
                        public CSpriteHost {
 public:
  explicit CCoreHost(CCore& core);
  ~CCoreHost() override;

  // Installs this host everywhere below the core; Uninstall puts the
  // modules back on nothing (only when this host is still the one set).
  void Install();
  void Uninstall();
  // Once per frame, after the interfaces were updated: the button states
  // become the previous frame's and the consumed clicks are forgotten.
  void EndFrame();
  // Delivers the sound notices that loads held (at a point of the frame
  // where scripts run).
  void DeliverHeldSoundNotices() { m_audio.DeliverHeldNotices(); }
  CCoreAudioHost& GetAudioHost() { return m_audio; }

  // World host.
  CScriptManager* GetScriptManager() override;
  CFileManager* GetFileManager() override;
  CStringManager* GetStringManager() override;
  Halvane::CSurface* GetScreenSurface() override;
  Halvane::CSurface* GetRenderTarget() override;
  uint16_t GetScreenWidth() override;
  uint16_t GetScreenHeight() override;
  void KeepAmbianceRunning(CDecor* decor) override { m_audio.KeepAmbianceRunning(decor); }
  void RegisterSoundManager(CSoundManagerEx* manager) override;
  void UnregisterSoundManager(CSoundManagerEx* manager) override;
  CItem* LookupItem(const char* name) override;
  void GetMousePosition(int32_t& x, int32_t& y) override;
  bool IsButtonDown(int32_t button, bool previous) override;
  bool IsCursorShown() override;
  void ShowCursor(bool visible) override;
  bool SetCurCursor(int32_t index) override;
  CItem* GetCursorItem() override;
  void DrawInterfaceCursor(CInterface* interface) override;
  CCamera* GetInterfaceCamera() override;
  CWidgetBase* CreateWidget(const char* name, float x, float y, float w, float h, bool container) override;
  CItem* CreateHintText(const char* text, uint8_t font, uint32_t colour, uint32_t background) override;
  CItem* CreatePicture(const char* name, const char* file, Halvane::CSurface* surface, float x, float y) override;
  // The program's message box.
  CWidgetBase* OpenMessageBox(const CMessageBoxRequest& request) override;
  void DeleteMessageBox() override;
  void MessageBoxEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override;
  CInterface* GetRootInterface() override;
  CInterface* GetActiveInterface() override;
  void DrawThumbnail(const Halvane::CSurface& picture, int32_t x, int32_t y) override;
  CSaveManager* GetSaveManager() override;
  CScreen* GetCurScene() override;
  // The current scene's script; -1 without a scene.
  int32_t GetCurSceneScriptHandle() override;
  bool IsIgnoredItem(const char* name) override;
  bool TakeIgnoredItemsChanged() override;
  bool IsFlareVisible() override;
  void UpdateFlares(int32_t ms) override;
  void DrawFlares() override;
  void ShiftHoverNames() override;
  int32_t GetAmbianceSet() override;
  bool IsHardwareRendering() override;
  int32_t GetClockMs() override;
  bool DestroyRuntimeItem(CItem* item) override;
  void ForgetItem(CItem* item) override;
  void StartTransition(int32_t kind) override;
  void SetFixedCursor(int32_t index) override;
  CItem* GetSubtitleItem() override;
  // The current player profile: the core's answer to "GetProfile".
  std::string GetProfileName() override;
  void EnableZones(bool on) override;
  void EnableSprites(bool on) override;
  bool AreZonesEnabled() override;
  bool AreSpritesEnabled() override;
  void SetCameraScreen(float left, float right, float top, float bottom) override;
  HWND GetMainWindow() override;
  int32_t GetCharacterSet() override;

  // Interface items' host.
  CFontManager* GetFontManager() override;
  void DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour) override;
  void ConsumeClick() override;
  bool IsTransitionRunning() override;
  // The engine's sprite items, unless a test put its own maker in.
  CSpritePartMaker* GetSpritePartMaker() override;
  void ReplaceSpritePartMaker(CSpritePartMaker* maker) { m_spriteParts = maker; }

  // Font manager's host: the work surface is a screen-size software surface
  // over a DIB section whose device context stays selected, so that texts
  // are painted into it without copying its pixels; the tiles go through the
  // work textures of the current set.
  void CreateTextSurface(int32_t width, int32_t height);
  Halvane::CSurface* GetWorkSurface() override;
  HDC GetSurfaceDC(Halvane::CSurface& surface) override;
  void ReleaseSurfaceDC(Halvane::CSurface& surface, HDC dc) override;
  bool BeginTiles(int32_t tileSize) override;
  void DrawTile(const uint32_t* tile, int32_t tileSize, const CTextTileQuad& quad, const CColor& colour) override;
  void EndTiles() override;

  // The card database's scripts.
  int32_t NewHandle() override;
  bool CreateScript(int32_t handle, const char* fileName) override;
  bool InitializeScript(int32_t handle) override;
  bool DestroyScript(int32_t handle) override;

  // Sprite files through the file manager.
  int32_t Open(const char* name, const char* mode) override;
  int32_t Close(int32_t handle) override;
  bool GetExtent(int32_t handle, int64_t* size, int64_t* position) override;
  int32_t Read(int32_t handle, void* buffer, int32_t count) override;
  void BeforeReadChunk() override;

  // The display as the sprites use it.
  CPixelFormat GetDisplayFormat() override;
  bool IsHardware() override;
  CSpriteCameraSizes GetCameraSizes() override;
  Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size) override;
  std::unique_ptr<Halvane::CDirectDrawSurface> NewTileSurface(int32_t side) override;

 private:
  CCore& m_core;
  // Movies, subtitles and sprites read through the core's file manager.
  std::unique_ptr<CFileManagerAccess> m_files;
  CBufferSurface m_textSurface;
  HDC m_textDC = nullptr;
  HBITMAP m_textBitmap = nullptr;
  HGDIOBJ m_textPrevious = nullptr;
  void FreeTextSurface();
  CCoreItemsHost m_items;
  CCoreAudioHost m_audio;
  CCoreScriptHost m_scripts;
  CWorldItemSceneHost m_scenes;
  uint8_t m_previousButtons = 0;
  uint8_t m_consumedButtons = 0;
  int32_t m_tileSize = 0;
  CSpritePartMaker* m_spriteParts = nullptr;
  // The texture the thumbnails are drawn through, made at their size.
  C2DTexture* m_thumbnailTexture = nullptr;
};
