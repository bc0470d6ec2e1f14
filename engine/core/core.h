// The application core: the one object that owns the engine's services, reads
// "config.ini" beside the executable and is reached from everywhere through
// GetCore. The game derives its own core from CCore, replaces some of its
// virtual operations and installs it with SetCoreInstance before anything
// else asks for the core.
//
// The virtual operations keep a fixed order (the slot numbers in the comments
// below), since the game's core replaces them by position as much as by name.
// Services whose modules are not part of the build yet are held as pointers to
// forward-declared classes and stay null.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/callback.h"
#include "engine/base/config.h"
#include "engine/base/clock.h"
#include "engine/base/task.h"
#include "engine/base/watch.h"
#include "engine/files/database.h"
#include "engine/files/file_manager.h"
#include "engine/files/string_manager.h"
#include "engine/math3d/camera.h"
#include "engine/render/dd_surface.h"
#include "engine/render/surface.h"
#include "engine/script/script_manager.h"
#include "engine/ui/font_manager.h"
#include "platform/win32/window.h"

class CSoundManagerEx;
class CMusicManager;
class CLensFlare;
class CCoreFlareHost;
class COcclusionPyramid;
class CSoundEntity;
class CItem;
class CMovieItem;
class CScreen;
class CInterface;
class CMenu;
class CSaveManager;
class CPrintManager;
class CLevel;
class CDecor;
class CScene;
class C3DSceneManager;
class CLoader;
class CDialogController;
class CDataBase;
class CScreenTransition;
class CCoreHost;
class CInputRecorder;

// One cursor of the table: a plain picture item or an animated item, and the
// file it was made from. The items are the core's run-time items (or an
// item handed to SetHeldCursor); the entry only watches them.
struct CCursorEntry {
  CWatch<CItem> item;
  CWatch<CItem> animatedItem;
  std::string file;
};

// The cursor's visibility as the frame sees it.
class CCursorState {
 public:
  virtual ~CCursorState() = default;
  // Marks a change and stores the flag as the visible state.
  void Set(bool visible) {
    m_bChanged = 1;
    m_bVisible = visible ? 1 : 0;
  }
  void SetSuppressed(bool suppressed) { m_bSuppressed = suppressed ? 1 : 0; }
  // Runs once per frame.
  void ClearChanged() { m_bChanged = 0; }

  bool IsChanged() const { return m_bChanged != 0; }
  bool IsVisible() const { return m_bVisible != 0; }
  bool IsSuppressed() const { return m_bSuppressed != 0; }

  uint8_t m_bChanged = 0;
  uint8_t m_bVisible = 1;
  uint8_t m_bSuppressed = 0;
};

// A core command queued for the start of the next frame: its kind (0 to 8)
// and its arguments, all as text.
class CDeferredCommand {
 public:
  enum Kind : int32_t {
    kSetInterface = 0,
    kPopScreen = 1,
    kPlayVideo = 2,
    kStopVideo = 3,
    kLoadLevel = 4,
    kSetCurLevel = 5,
    kDestroyLevel = 6,
    kDestroyAllLevels = 7,
    kRestoreDevice = 8,
  };

  // The kind, then any number of texts ended by a null pointer; each text is
  // copied.
  explicit CDeferredCommand(int32_t kind, ...);
  CDeferredCommand(int32_t kind, std::vector<std::string> arguments)
      : m_kind(kind), m_arguments(std::move(arguments)) {}
  virtual ~CDeferredCommand() = default;
  CDeferredCommand(const CDeferredCommand&) = default;
  CDeferredCommand& operator=(const CDeferredCommand&) = default;

  int32_t m_kind;
  std::vector<std::string> m_arguments;
};

// One string table of the create parameters' list.
struct CStringTableSpec {
  std::string fileName;
  int32_t first = 0;
  int32_t last = 0;
};

// What the game's start-up hands to CCore::Create.
struct CCoreCreateParams {
  const char* dataRoot = nullptr;
  CInterface* rootInterface = nullptr;
  CSaveManager* saveManager = nullptr;
  const char* stringTableFile = nullptr;
  const std::vector<CStringTableSpec>* stringTables = nullptr;
  int32_t fontCount = 0;
  const void* fontTable = nullptr;
  int32_t thumbnailWidth = 0;
  int32_t thumbnailHeight = 0;
};

class CCore : public CCoreConfig {
 public:
  static constexpr int kWorkSurfaceSizes = 5;   // squares of 16, 32, 64, 128 and 256 pixels
  static constexpr int kWorkSurfacesPerSize = 5;

  CCore();
  // Slot 0. Runs Destroy, then frees the members in reverse order.
  virtual ~CCore();
  CCore(const CCore&) = delete;
  CCore& operator=(const CCore&) = delete;

  // Clears the instance pointer and the saved game time.
  static void SFINIT0_StaticMembersInit();

  // ---- Virtual operations, in slot order --------------------------------
  virtual void OnFrameStart();                                   // 1: per-frame hook
  virtual void OnFrameHandled(int32_t value);                    // 2
  virtual void Update();                                         // 3: hover notifications
  virtual void OnVideoStopped();                                 // 4
  virtual void OnVideoStarting();                                // 5
  virtual void OnLevelItemsUpdated();                            // 6: level stage, after the scene's item
  virtual void OnLevelItemsUpdating();                           // 7: level stage, before the scene's item
  virtual void OnInterfaceDrawn();                               // 8
  virtual void OnInterfaceDrawing();                             // 9
  virtual void RefreshItems();                                   // 10
  virtual void PreRefreshItems();                                // 11
  virtual bool Create(const CCoreCreateParams* params);          // 12
  virtual void Destroy();                                        // 13
  virtual bool PreCreateCheck();                                 // 14: false stops Create silently
  virtual void OnCreateHook();                                   // 15
  virtual bool IsSkipRequested(const char* text, bool flag);     // 16
  virtual CItem* FindAnyItem(const char* name);                  // 17
  virtual const char* GetGameText1();                            // 18
  virtual const char* GetGameText2();                            // 19
  virtual int32_t GetGameValue();                                // 20
  virtual void QueueLoadLevel(const char* file);                 // 21
  virtual void QueueSetCurLevel(const char* level, const char* decor, const char* scene,
                                const char* cameraView);         // 22
  virtual void QueueLevelChange(const char* level, const char* decor, const char* scene);  // 23
  virtual void QueueSetInterface(CScreen* screen);               // 24
  virtual CScreen* CreateScreen(const char* name);               // 25: screen factory
  virtual void CloseTopScreen();                                 // 26
  virtual void PauseTopScreen();                                 // 27
  virtual void ResumeTopScreen();                                // 28
  virtual void PushScreen();                                     // 29
  virtual void PopScreen();                                      // 30
  virtual CScreenTransition* CreateTransition(int32_t kind);           // 31: transition factory
  virtual void OnTransition();                                   // 32
  virtual bool OnFrameEnd();                                     // 33: presents, returns true
  virtual void OnDisplayLost();                                  // 34: queues the device recovery
  virtual void OnActivate(HWND window, bool active);             // 35
  virtual void OnDropFiles(const std::vector<std::string>& files);  // 36
  virtual void OnCopyData(WPARAM wParam, LPARAM lParam);         // 37
  virtual void OnAction(int32_t handle, const char* name, const char* event, void* data,
                        int32_t value);                          // 38
  // The text command interface: the answer is a text the engine owns ("1",
  // "0", a number, a dialogue text) or null when there is nothing to say.
  virtual const char* SendCommand(const char* name, const char* arguments);  // 39
  virtual int32_t VideoStage();                                  // 40
  virtual int32_t MainLoop();                                    // 41
  virtual int32_t ScreenStage();                                 // 42
  virtual int32_t MenuStage();                                   // 43
  virtual int32_t LevelStage();                                  // 44
  virtual int32_t CursorStage();                                 // 45
  virtual int32_t FrameRateStage();                              // 46
  virtual int32_t TransitionStage();                             // 47
  virtual int32_t Present();                                     // 48
  virtual int32_t EndOfFrameStage();                             // 49
  virtual int32_t SceneChangeStage();                            // 50
  virtual int32_t DrawStage();                                   // 51

  // ---- Configuration (the profile access and flags come from CCoreConfig) ----
  // [OPTION] LOC: the language index, the code page and character set of
  // the game's texts (an unknown code changes only the index, to 0).
  void SelectLanguage();
  int32_t GetLanguageIndex() const { return m_languageIndex; }
  int32_t GetDataSet() const { return m_dataSet; }
  // The Windows character set of the selected language (0 until one is).
  static int32_t GetCharacterSet();
  // The locale name of the selected language ("" until one is).
  static const char* GetLocaleName();

  bool IsActive() const { return m_bActive != 0; }
  bool IsCreated() const { return m_bCreated != 0; }
  bool IsBackgroundRun() const { return m_bRunInBackground != 0; }
  bool IsCenterMouse() const { return m_bCenterMouse != 0; }
  bool IsUseHardware() const { return m_bUseHardware != 0; }
  bool IsSoftBilinear() const { return m_bSoftBilinear != 0; }
  bool IsUse32BitsSprites() const { return m_b32BitsSprites != 0; }

  // ---- Plain getters ------------------------------------------------------
  CMusicManager* GetMusicManager() const { return m_musicManager; }
  // The game installs its dialogue controller after Create (not owned).
  void SetDialogController(CDialogController* controller) { m_dialogController = controller; }
  CDialogController* GetDialogController() const { return m_dialogController; }
  std::string GetHoverItemName() const { return m_hoverItemName; }
  std::string GetLastHoverItemName() const { return m_lastHoverItemName; }
  CPixelFormat GetWorkSurfaceFormat() const { return m_workSurfaceFormat; }
  CPixelFormat GetScreenFormat() const { return m_screenFormat; }
  int32_t GetScreenWidth() const { return m_screenWidth; }
  int32_t GetScreenHeight() const { return m_screenHeight; }
  float GetFramesPerSecond() const { return m_framesPerSecond; }
  int32_t GetCurrentTime() const { return m_currentTime; }
  float GetSubTitleBaseTime() const { return m_subtitleBaseTime; }
  void SetSubTitleBaseTime(float seconds) { m_subtitleBaseTime = seconds; }
  // The "SubTitle" text item that movies show their subtitles in.
  CItem* GetSubtitleItem() const { return m_subtitleItem; }
  CMovieItem* GetVideoItem() const { return m_videoItem; }
  // Whether the current decor's ambiance goes on while a video plays.
  void SetAmbianceDuringVideo(bool on) { m_bUpdateAmbianceDuringVideo = on ? 1 : 0; }
  bool IsAmbianceDuringVideo() const { return m_bUpdateAmbianceDuringVideo != 0; }
  CCursorState& GetCursorState() { return m_cursorState; }
  CFileManager& GetFileManager() { return m_fileManager; }
  CStringManager& GetStringManager() { return m_stringManager; }
  CScriptManager& GetScriptManager() { return m_scriptManager; }
  CFontManager& GetFontManager() { return m_fontManager; }
  CInputRecorder* GetInputRecorder() const { return m_inputRecorder; }
  C3DSceneManager* GetSceneManager() const { return m_sceneManager; }
  CCamera& GetScreenCamera() { return m_screenCamera; }
  CCamera& GetInterfaceCamera() { return m_interfaceCamera; }
  Halvane::CDirectDrawSurface& GetBackBufferSurface() { return m_backBufferSurface; }
  Halvane::CDirectDrawSurface& GetDepthSurface() { return m_depthSurface; }
  Halvane::CDirectDrawSurface& GetScreenSurface() { return m_screenSurface; }
  CTask& GetFrameTask() { return m_frameTask; }
  HWND GetWindowHandle() const { return m_hWnd; }
  const std::vector<CDeferredCommand>& GetDeferredCommands() const { return m_commands; }
  // Game time in seconds: clock now - start + offset.
  double GetGameTime() const;
  CTimeRecord& GetClockRecord() { return m_clock; }

  CDataBase& GetDataBase() { return m_dataBase; }
  CInterface* GetRootInterface() const { return m_rootInterface; }
  CInterface* GetActiveInterface() const { return m_activeInterface; }
  CScreen* GetTopScreen() const { return m_topScreen; }
  const std::vector<CScreen*>& GetScreenStack() const { return m_screenStack; }
  CMenu* GetMenu() const { return m_menu; }
  CSaveManager* GetSaveManager() const { return m_saveManager; }
  CCoreHost* GetHost() const { return m_host; }
  // The window title: a fixed short mark of the engine's.
  static const char* GetWindowTitle();
  // Registers the loaders of the item kinds that scene files name.
  bool InitialisalizeLoader();

  // ---- Frame and deferred commands -----------------------------------------
  void QueuePlayVideo(const char* file, int32_t x, int32_t y, int32_t width, int32_t height, const char* subtitles,
                      uint32_t colour);
  void QueueStopVideo();
  void QueueDestroyLevel(const char* name);
  void QueueDestroyAllLevels();
  // Runs one deferred command now.
  void ExecuteCommand(const CDeferredCommand& command);
  bool IsVideoPlaying() const { return m_bVideoPlaying != 0; }

  // ---- Levels --------------------------------------------------------------
  bool SetCurLevel(const char* name);
  bool SetCurDecor(const char* name);
  bool SetCurScene(const char* name);
  void DestroyPendingLevel();
  // Deactivates the level's current decor, its scenes' leave scripts
  // running while it is still loaded; the caller deletes it.
  void LeaveLevel(CLevel* level);
  bool IsLeaving(const CLevel* level) const;
  void DestroyLevel(const char* name);
  bool HasCurLevel() const { return m_bCurLevelValid != 0; }
  bool IsLevelChangePending() const { return m_bLevelChangePending != 0; }
  // Reads level files into the level map (command 4).
  void LoadLevel(const char* file);
  // The current decor's name and short cut and the current scene's name;
  // empty texts for what does not exist.
  void GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const;
  // The current level, decor and scene; null when there is none.
  CLevel* GetCurLevel() const;
  CDecor* GetCurDecorPtr() const;
  CScene* GetCurScenePtr() const;
  CLevel* FindLevel(const char* name) const;
  const std::map<std::string, CLevel*>& GetLevels() const { return m_levels; }
  // Names of the current place; null (with the log line) when there is no
  // current level, null without a current decor or scene.
  const char* GetCurLevelName();
  const char* GetCurLevelFileName();
  const char* GetCurDecorName();
  const char* GetCurDecorShortCut();
  const char* GetCurSceneName();
  // The camera view that the queued change selects once applied ("" for
  // none); a change queued with QueueLevelChange carries no view of its own.
  void RequestCameraView(const char* view) { m_requestedCameraView = view ? view : ""; }
  // The place current when the last queued change was applied.
  const std::string& GetLastDecorName() const { return m_previousDecor; }
  const std::string& GetLastDecorShortCut() const { return m_previousDecorShortcut; }
  const std::string& GetLastSceneName() const { return m_previousScene; }
  // Turns the current scene to a named view; flag 0 starts transition 20.
  bool SetCameraView(const char* view, int32_t flag);
  float GetCameraAngleToView(const char* view, bool vertical);
  // Starts the scene-change sequence of frame stage 50: the current scene
  // plays the animation, then the change of level, decor and scene is
  // queued and the video played full screen.
  void QueueSceneChange(const char* level, const char* decor, const char* scene, const char* video,
                        const char* animation);
  // Whether the sequence runs, and its state (0, 5, 7, 10, 15 or 20).
  bool IsSceneChangeRunning() const { return m_sceneChange.running; }
  int32_t GetSceneChangeState() const { return m_sceneChange.state; }
  // A camera orientation applied to the current level at the next frame.
  void SetPendingOrientation(const CQuaternion& rotation, const C3DVector& position, float value);
  // The next change of scene brings back the view orientation the scripts
  // stored (through the script function RestaureOrientation).
  void RestoreCameraAtNextChange() { m_bRestoreCamera = 1; }
  // Builds the menu screen and runs its script's Initialize.
  bool BuildMenu();
  bool IsMenuActive() const { return m_bMenuActive != 0; }
  void SetMenuActive(bool on) { m_bMenuActive = on ? 1 : 0; }
  // Set when the ignored names change what the current scene holds; the
  // scene reads and clears it when it draws.
  bool TakeIgnoredItemsChanged() {
    const bool changed = m_bIgnoredItemsChanged != 0;
    m_bIgnoredItemsChanged = 0;
    return changed;
  }

  // Commands 2, 3 and 8.
  void PlayVideo(const char* file, int32_t x, int32_t y, int32_t width, int32_t height, const char* subtitles,
                 uint32_t colour);
  void StopVideo();
  // The device recovery: every device object is released and made again,
  // the state of a current level kept through a temporary save. With
  // `rebuildDisplay` the display is first made again from the
  // configuration, so new resolution, depth and hardware settings apply.
  void RestoreDevice(bool rebuildDisplay = false);
  // Queues the display rebuild for the next frame, unless the core runs in
  // the background.
  void RequestDisplayRebuild();
  // Writes the display options and asks for a rebuild, unless hardware,
  // 32-bit sprites, resolution and the last value equal those of the last
  // effective call of the process (the 32-bit screen flag is not compared).
  static void GfxEngineUpdate(int32_t hardware, int32_t sprites32, int32_t screen32, int32_t resolution,
                              int32_t extra);
  // The screen camera as Create sets it up: centred on the screen, 76
  // degrees of field of view.
  void ResetScreenCamera();
  // Deletes the video item without stopping it through the queue (the core
  // is going).
  void DestroyVideo();
  // Whether the player's subtitles are shown in videos: always in the
  // engine; the game answers its option.
  virtual bool AreSubtitlesShown();
  // The script function ReInitGame calls it before the scripts start again:
  // the game resets its own state for a new game. Nothing in the engine.
  virtual void OnReInitGame() {}
  // The running transition has stopped; called before it is deleted.
  virtual void OnTransitionEnded(CScreenTransition* /*transition*/) {}
  // Updates the playing script sound entities at their last positions.
  void UpdateSoundEntities();
  // Stops and frees every script sound entity.
  void DestroySoundEntities();
  // The frame function's work once the core may draw: commands, stages,
  // presentation. The record times the frame rate.
  void RunFrame(CTimeRecord& rate);
  // The system-key guard: the application goes inactive and minimised.
  void Deactivate();

  // ---- Screens and transitions ---------------------------------------------
  // Command 0: the new screen goes on top; the one before is kept beneath it.
  void SwitchInterface(CScreen* screen);
  void SetActiveInterface(CScreen* screen);
  bool StartTransition(int32_t kind);
  void EndTransition();
  bool IsTransitionRunning() const { return m_transition != nullptr; }
  bool SetStateTransition(int32_t state);
  // Puts the previous window procedure back and posts the quit message.
  void ExitGame();

  // ---- Cursors, run-time items and hover -------------------------------------
  bool AllocTabCursor();
  void FreeTabCursor();
  // Makes the cursor of the index from a picture or an automaton file.
  bool Cursor(int32_t index, const char* file);
  // Builds the item of a cursor file; null when it cannot be made.
  CItem* CreateCursorItem(const char* file);
  // A cursor whose file has an automaton (".au2", then ".aut") beside it
  // is a sprite item the automaton plays.
  bool HasCursorAutomaton(const std::string& file);
  CItem* CreateAnimatedCursorItem(const char* file);
  // The full-screen "Mask" picture drawn over the level; a new one replaces
  // the previous one.
  bool CreateMask(const char* file);
  void DestroyMask();
  CItem* GetMaskItem() const { return m_maskItem; }
  // Opens the active interface's message box for the script of `handle`
  // with the string tables' text of the id, or with the text given. A
  // background file given becomes the box's picture for this box and every
  // later one. False without an active interface.
  bool ShowMessageHBox(int32_t handle, const char* background, int32_t textId, int32_t kind);
  bool ShowMessageTBox(int32_t handle, const char* background, const char* text, int32_t kind);
  bool SetCurCursor(int32_t index);
  int32_t GetCurCursorIndex() const { return m_curCursor; }
  void ReleaseCursor() { m_bCursorReleased = 1; }
  void SetHeldCursor(CItem* item);
  CItem* GetCurCursorItem();
  CItem* GetCursorItemByName(const char* file);
  // The menu-cursor flag: while it is set (the menu shown, a message box
  // open) the temporary entry is the cursor, the fixed entry that the
  // menu's pages choose when they are activated.
  void SetTempCursor(bool on) { m_bTempCursor = on ? 1 : 0; }
  bool IsTempCursor() const { return m_bTempCursor != 0; }
  void SetTempCursorIndex(int32_t index) { m_tempCursor = index; }
  int32_t GetTempCursorIndex() const { return m_tempCursor; }
  void ShowCursor(bool visible);
  void CenterView(bool on) { m_bCenterView = (on && m_bCenterMouse) ? 1 : 0; }
  bool IsCenterView() const { return m_bCenterView != 0; }
  // Whether the cursor and the panorama's mouse stay at the screen's centre:
  // centre view and centre mouse on, and a panorama scene current.
  bool IsCenteredCursor() const;
  void SetCursorClaimed(bool on) { m_bCursorClaimed = on ? 1 : 0; }
  bool IsCursorClaimed() const { return m_bCursorClaimed != 0; }
  void GetCursorPosition(float& x, float& y) const {
    x = m_cursorX;
    y = m_cursorY;
  }
  void RegisterItem(CItem* item);
  bool DestroyItem(CItem* item);
  // Takes the item out of every list the core reaches that may hold it
  // (inventories, drags, menu pages), as their readers would.
  void ForgetItem(CItem* item);
  bool DestroyItemByName(const char* name);
  CItem* FindItem(const char* name);
  const std::vector<CItem*>& GetRuntimeItems() const { return m_runtimeItems; }
  void AttachItemToCursor(CItem* item, float dx, float dy);
  void AttachScreenToCursor(CScreen* screen, float dx, float dy);
  void DetachCursorItems();
  // The item that follows the pointer; null when none.
  CItem* GetAttachedCursorItem() const { return m_cursorItem; }
  // Whether the cursor picture is drawn above the item attached to it.
  void SetCursorOnTop(bool on) { m_bCursorOnTop = on ? 1 : 0; }
  // Cursor options. Sprite cursor while dragging off (the default): a
  // sprite item under the pointer shows cursor 12 while the active
  // interface drags an item. Interface draws cursor on: the active
  // interface paints the cursor at the end of its own drawing, and the
  // cursor stage paints it only when no interface did in that frame.
  void SetSpriteCursorWhileDragging(bool on) { m_bSpriteCursorWhileDragging = on ? 1 : 0; }
  bool IsSpriteCursorWhileDragging() const { return m_bSpriteCursorWhileDragging != 0; }
  void SetInterfaceDrawsCursor(bool on) { m_bInterfaceDrawsCursor = on ? 1 : 0; }
  bool IsInterfaceDrawsCursor() const { return m_bInterfaceDrawsCursor != 0; }
  // The active interface's end of drawing: paints the cursor there when
  // the interface draws it.
  void DrawInterfaceCursor();
  // The cursor-table entry shown this frame, and where its picture goes.
  int32_t ShownCursorIndex() const;
  void PlaceCursor(CItem* shown, float& x, float& y) const;
  // The scripting layer asks for a hover notification of the current name.
  void SetHoverItemName(const char* name);
  // The item that took the mouse in this frame ("ZCN" or "SPW" and its name).
  void SetClaimedItemName(const char* name) { m_lastHoverItemName = name ? name : ""; }
  void SetHoverNotifyPending(bool on) { m_bHoverNotifyPending = on ? 1 : 0; }
  // After the scene's items ran: the item that claimed the pointer in this
  // frame becomes the hover name the items compare with in the next one.
  void ShiftHoverNames() { m_hoverItemName = m_lastHoverItemName; }
  // The item that drew the cursor in the last frame.
  static CItem* GetFrameCursorItem();

  // ---- Registries ------------------------------------------------------------
  // Sound managers, ordered by address; a manager registered twice is kept once.
  void RegisterSoundManager(CSoundManagerEx* manager);
  bool UnRegisterSoundManager(CSoundManagerEx* manager);
  const std::set<CSoundManagerEx*>& GetSoundManagers() const { return m_soundManagers; }
  // Runs the operation on each registered sound manager. A script told of a
  // sound may end the screen that owns another manager, which then leaves the
  // registry and is deleted: the walk goes over a watched copy and skips it.
  // Defined beside the registry, where the manager's class is complete.
  void ForEachSoundManager(const std::function<void(CSoundManagerEx*)>& operation);
  // The category volumes (0 to 100) of every registered manager.
  void SetVolumeSfx(int32_t volume);
  void SetVolumeVoice(int32_t volume);
  void SetVolumeAmbient(int32_t volume);
  void SetVolumeSfx3d(int32_t volume);
  bool StopAllSounds();
  void AttenuateCategorySounds(float factor);
  void RestoreCategorySounds(float factor);
  CSoundManagerEx* GetSoundManager() const { return m_soundManager; }

  // Item names that scenes and scripts skip; byte-wise comparison.
  bool IsIgnoredItem(const char* name) const;
  void AddIgnoredItem(const char* name);
  void RemoveIgnoredItem(const char* name);
  void ResetIgnoredItemsList();

  void SetFlareVisible(bool visible);
  bool IsFlareVisible() const { return m_bFlaresVisible != 0; }

  // ---- Lens flares, by name -------------------------------------------------------
  // Makes the flare kept under the name; one held under it is deleted first.
  CLensFlare* CreateLensFlare(const std::string& name);
  CLensFlare* FindLensFlare(const std::string& name) const;
  void DeleteLensFlare(const std::string& name);
  void DeleteLensFlares();
  // With the scene update: every flare projects its light and hides it
  // behind the depth the last frame drew; the frame's depth pyramid is then
  // emptied and handed to the mesh render lists, which fill it while the
  // scene draws.
  void UpdateFlares();
  // After a panorama scene was drawn: the pyramid is built and the flares
  // draw over the scene.
  void DrawFlares();

  // ---- Sound entities that scripts own, by name (case-sensitive) ----------------
  // Builds an entity of the blank-separated sound names in the core's sound
  // manager; a period of -2 loops nothing, -1 plays once, else seconds. A
  // name in use gets the new entity; the previous one is stopped and freed.
  void CreateSoundEntity(const char* name, const char* sounds, int32_t volume, int32_t pitch, float minDistance,
                         float maxDistance, int32_t probability, int32_t period);
  // Places the entity at the current scene's camera position plus the
  // offset (nothing more without a current scene); `play` marks it playing,
  // after which every frame updates it at its last position. False for an
  // unknown name.
  bool PlaceSoundEntity(const char* name, const C3DVector& offset, bool play);
  bool StopSoundEntity(const char* name);
  bool DestroySoundEntity(const char* name);
  bool IsSoundEntityPlaying(const char* name) const;
  CSoundEntity* FindSoundEntity(const char* name) const;

  // Cycles through the five work surfaces of the smallest square that holds
  // the size (16, 32, 64, 128, else 256); one rotating index for all sizes.
  Halvane::CDirectDrawSurface* GetWorkSurface(int32_t size);
  // Makes the twenty-five work surfaces in the work-surface format.
  void CreateWorkSurfaces();
  // The texture a text tile is uploaded to: a ring of its own per size,
  // made as it is first needed, so that the tiles of one frame seldom write
  // a texture the frame already draws from (a software renderer finishes
  // every pending draw before such a write).
  Halvane::CDirectDrawSurface* GetTextTileSurface(int32_t size);

  // Switches the ambient sounds of the current scene and decor to the set
  // of the index.
  void SetAmbianceSet(int32_t index);
  int32_t GetAmbianceSet() const { return m_ambianceSet; }

  // rand() / 32767.0 * n, truncated toward zero.
  int32_t Random(int32_t n);

  // ---- Settings that scripts change --------------------------------------------
  // Frames drawn but not presented, counted down by the frame.
  void SetFramesToSkip(int32_t count) { m_framesToSkip = count; }
  int32_t GetFramesToSkip() const { return m_framesToSkip; }
  // Whether the mouse handling shows a link while no cursor is shown;
  // answers the previous value.
  bool SetShowLinkWhenNoCursor(bool on) {
    const bool previous = m_bShowLinkWhenNoCursor != 0;
    m_bShowLinkWhenNoCursor = on ? 1 : 0;
    return previous;
  }
  bool IsShowLinkWhenNoCursor() const { return m_bShowLinkWhenNoCursor != 0; }
  // Asks the next frame to take the mouse focus from the item holding it.
  void RequestResetFocus() { m_bResetFocusRequested = 1; }
  bool IsResetFocusRequested() const { return m_bResetFocusRequested != 0; }
  // The card-printing manager: Build replaces any previous one (false, with
  // a log line, when it cannot be made or created; a manager whose creation
  // failed stays stored); Destroy deletes it when present.
  bool BuildPrintManager();
  void DestroyPrintManager();
  CPrintManager* GetPrintManager() const { return m_printManager; }

  // ---- Window and display -----------------------------------------------------
  // Turns the configuration into a display, attaches the back-buffer and
  // depth surfaces, installs the default transforms and subclasses the
  // display window. A display failure is logged; always true.
  bool InitDisplay();
  // The window procedure before CoreWindowProc replaced it.
  WNDPROC GetPreviousWindowProc() const { return m_previousWindowProc; }

  // The deferred command queue: appended at the end, run by the frame.
  void QueueCommand(const CDeferredCommand& command) { m_commands.push_back(command); }
  // Forgets the commands that have not run; the screens they carry are deleted.
  void DropPendingCommands();

  static double s_savedGameTime;

 protected:
  // Runs a stage; when it finished the frame, the frame is handled.
  bool RunStage(int32_t (CCore::*stage)());

  friend LRESULT CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The display objects the core made the display create.
  static void ReleaseDisplayObjects();
  // Device recovery steps: the surfaces of the screens the core shows
  // (interfaces, menu, message box) release and make again their device
  // objects.
  void PreRefreshScreens();
  void RefreshScreens();
  // Centre, viewport and field of view of a camera over a space of that
  // size (the screen's where a side is not positive).
  void SetUpCamera(CCamera& camera, int32_t width, int32_t height) const;
  // The root, stacked, top and active interfaces, each once.
  std::vector<CInterface*> HeldInterfaces() const;
  // Whether the screen that follows the pointer is rebuilt with the items:
  // there is one and it is none of those interfaces.
  bool OwnsCursorScreenRefresh() const;
  // Whether one of them shows the message box in its tree.
  static bool HoldsMessageBox(const std::vector<CInterface*>& interfaces);

  // Member order follows the object's documented layout where it matters
  // for construction: the string tables keep the file manager's address,
  // so the file manager is built before anything reads through it.
  CSoundManagerEx* m_soundManager = nullptr;
  std::map<CScreen*, uint8_t> m_screenStates;
  void* m_drawState = nullptr;
  uint8_t m_bCenterMouse = 1;
  uint8_t m_bRunInBackground = 0;
  uint8_t m_bUseHardware = 0;
  uint8_t m_b32BitsSprites = 0;
  uint8_t m_bSoftBilinear = 0;
  uint8_t m_bNonDefaultResolution = 0;
  CCamera m_screenCamera;
  CCamera m_interfaceCamera;
  CPixelFormat m_screenFormat = CPixelFormat::X8R8G8B8;
  CPixelFormat m_workSurfaceFormat = CPixelFormat::X8R8G8B8;
  CPixelFormat m_secondSurfaceFormat = CPixelFormat::X8R8G8B8;
  std::map<std::string, CLensFlare*> m_lensFlares;
  CCoreFlareHost* m_flareHost = nullptr;
  COcclusionPyramid* m_flareDepth = nullptr;
  friend class CCoreFlareHost;
  struct CScriptSoundEntity {
    CSoundEntity* entity = nullptr;  // owned
    bool playing = false;
  };
  std::map<std::string, CScriptSoundEntity> m_soundEntities;
  uint8_t m_bFlaresVisible = 0;
  Halvane::CDirectDrawSurface m_workSurfaces[kWorkSurfaceSizes][kWorkSurfacesPerSize];
  int32_t m_workSurfaceIndex = 0;
  // Per size: the text tiles made so far and the one to hand out next.
  struct CTextTileRing {
    static constexpr size_t kSize = 64;
    std::vector<std::unique_ptr<Halvane::CDirectDrawSurface>> surfaces;
    size_t next = 0;
  };
  CTextTileRing m_textTiles[kWorkSurfaceSizes];
  Halvane::CDirectDrawSurface m_screenSurface;
  CTimeRecord m_clock{0.0, 0.0, 0.0};
  Halvane::CDirectDrawSurface m_backBufferSurface;
  Halvane::CDirectDrawSurface m_depthSurface;
  CCallbackHolder<void*> m_displayCallback;
  CCallbackHolder<void*> m_displayCallbackCopy;
  uint8_t m_bDisplayCreated = 0;
  int32_t m_ambianceSet = 0;
  uint8_t m_bUpdateAmbianceDuringVideo = 1;
  float m_subtitleBaseTime = 100.0f;
  // Owned: by the core when it made it (m_bOwnSubtitleItem), else by the
  // game's core, which gave it and deletes it.
  CItem* m_subtitleItem = nullptr;
  uint8_t m_bOwnSubtitleItem = 0;
  uint16_t m_screenWidth = 640;
  uint16_t m_screenHeight = 480;
  std::set<CSoundManagerEx*> m_soundManagers;
  CMusicManager* m_musicManager = nullptr;
  uint8_t m_bActive = 0;
  int32_t m_currentTime = 0;
  float m_framesPerSecond = 60.0f;
  CCursorState m_cursorState;
  uint8_t m_bDestroyingLevel = 0;
  std::string m_pendingDestroyLevel;
  uint8_t m_bCreated = 0;
  uint8_t m_bResumeLevel = 0;
  CTask m_frameTask;
  WNDPROC m_previousWindowProc = nullptr;
  HWND m_hWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HICON m_hIcon = nullptr;
  CFontManager m_fontManager;
  CCursorEntry* m_cursorTable = nullptr;
  int32_t m_cursorCount = 16;
  uint8_t m_bCenterView = 0;
  uint8_t m_bCursorClaimed = 0;
  CMovieItem* m_videoItem = nullptr;
  uint8_t m_bVideoPlaying = 0;
  CScreenTransition* m_transition = nullptr;
  CItem* m_maskItem = nullptr;  // owned
  // The root one or the interface of a screen, which owns it and may delete
  // it: watched.
  CWatch<CInterface> m_activeInterface;
  CInterface* m_rootInterface = nullptr;  // owned
  // Owned: only PopScreen and Destroy end it, and they move on from it.
  CScreen* m_topScreen = nullptr;
  // The screens under the top one (owned), each followed by the interface
  // that was active with it: the root one, or the screen's own, which that
  // screen owns and keeps while it is stacked.
  std::vector<CScreen*> m_screenStack;
  // Screens ended while screen code runs (a screen's load, the frame's
  // updates and drawing): a script may end the screen whose update or load
  // called it, so each is deleted once that code has returned.
  std::vector<CScreen*> m_endedScreens;
  int32_t m_screenCodeDepth = 0;
  void EndScreen(CScreen* screen);
  void DeleteEndedScreens();
  // Screen code runs inside it: a screen ended meanwhile is deleted when the
  // outermost scope ends.
  class CScreenCodeScope {
   public:
    explicit CScreenCodeScope(CCore& core) : m_core(core) { ++m_core.m_screenCodeDepth; }
    ~CScreenCodeScope() {
      if (--m_core.m_screenCodeDepth == 0) m_core.DeleteEndedScreens();
    }
    CScreenCodeScope(const CScreenCodeScope&) = delete;
    CScreenCodeScope& operator=(const CScreenCodeScope&) = delete;

   private:
    CCore& m_core;
  };
  CMenu* m_menu = nullptr;  // owned
  CSaveManager* m_saveManager = nullptr;
  CPrintManager* m_printManager = nullptr;
  CInputRecorder* m_inputRecorder = nullptr;
  std::map<std::string, CLevel*> m_levels;
  std::map<std::string, CLevel*>::iterator m_curLevel;
  uint8_t m_bCurLevelValid = 0;
  uint8_t m_bLevelChangePending = 0;
  std::string m_requestedLevel;
  std::string m_requestedDecor;
  std::string m_requestedScene;
  std::string m_previousDecor;
  std::string m_previousDecorShortcut;
  std::string m_previousScene;
  // The scene-change sequence.
  struct CSceneChange {
    bool running = false;
    int32_t state = 0;
    std::string level, decor, scene, video, animation;
  } m_sceneChange;
  float m_pendingRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_pendingPosition[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_pendingValue = 0.0f;
  int32_t m_cpuClockRate = 0;
  CScriptManager m_scriptManager;
  CDataBase m_dataBase;
  CFileManager m_fileManager;
  CStringManager m_stringManager{&m_fileManager};
  int32_t m_dataSet = 1;
  int32_t m_languageIndex = 0;
  std::vector<CItem*> m_runtimeItems;  // owned
  C3DSceneManager* m_sceneManager = nullptr;
  CLoader* m_sceneFiles = nullptr;  // the game files as the scene manager opens them
  float m_cursorX = 0.0f;
  float m_cursorY = 0.0f;
  // The item and the screen that follow the pointer, watched: the item is a
  // run-time item and a script may delete it; the screen may be another's.
  CWatch<CItem> m_cursorItem;
  CWatch<CScreen> m_cursorScreen;
  float m_cursorOffsetX = 0.0f;
  float m_cursorOffsetY = 0.0f;
  std::string m_hoverItemName;
  std::string m_lastHoverItemName;
  uint8_t m_bHoverNotifyPending = 0;
  uint8_t m_bCursorClamp = 1;
  uint8_t m_bSpriteCursorWhileDragging = 0;
  uint8_t m_bInterfaceDrawsCursor = 0;
  uint8_t m_bCursorPainted = 0;  // by the interface, in this frame
  std::set<std::string> m_ignoredItems;
  CDialogController* m_dialogController = nullptr;
  std::vector<CDeferredCommand> m_commands;
  // Cursor selection: the current entry, the temporary one and its flag,
  // and whether the held cursor was released.
  int32_t m_curCursor = 8;
  int32_t m_tempCursor = 14;
  uint8_t m_bTempCursor = 0;
  uint8_t m_bCursorReleased = 1;
  uint8_t m_bCursorOnTop = 0;
  uint8_t m_bCursorJustShown = 0;
  uint8_t m_bAttachedAlwaysDrawn = 0;
  // Screens over the level, the menu and the transition.
  uint8_t m_bScreenPushed = 0;
  uint8_t m_bScreenPaused = 0;
  uint8_t m_bMenuActive = 0;
  uint8_t m_bTransitionStarted = 0;
  uint8_t m_bOrientationPending = 0;
  uint8_t m_bRestoreCamera = 0;
  uint8_t m_bStopVideoRequested = 0;
  uint8_t m_bMenuMusicPaused = 0;
  // One of m_levels: a level is deleted only after this is cleared of it.
  CLevel* m_levelToRelease = nullptr;
  // The levels whose scenes are leaving, in m_levels still: their deletion
  // belongs to the call that began the leave.
  std::vector<CLevel*> m_leavingLevels;
  CCoreHost* m_host = nullptr;
  uint8_t m_soundSystemStarted = 0;
  uint8_t m_bDestroyRequested = 0;
  std::string m_requestedCameraView;
  int32_t m_framesToSkip = 0;
  uint8_t m_bIgnoredItemsChanged = 0;
  uint8_t m_bShowLinkWhenNoCursor = 0;
  uint8_t m_bResetFocusRequested = 0;
  // The cursor was hidden when the last frame ended.
  uint8_t m_bCursorHiddenAtFrameEnd = 0;
};

// The core instance; a plain core is created on first use when none is set.
CCore* GetCore();
// The core instance when there is one; never creates one.
CCore* GetCoreInstance();
// Deletes the current core and installs the given one (which may be null).
void SetCoreInstance(CCore* core);

// The frame function: the step of the core's frame task.
void FrameTaskStep();

// One item kind that scene files name and the registration of its loader;
// the list is kept in the order the core registers them.
struct SItemLoaderRegistration {
  const char* name;
  bool (*registerLoader)();
};
const std::vector<SItemLoaderRegistration>& ItemLoaderRegistrations();

// The window procedure installed on the display window by InitDisplay.
LRESULT CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The keyboard's key-up hook: the engine's "f4" with its "alt" down quits.
int32_t CheckQuitKey(void* event);
// Fills a rectangle of the current render target with a translucent colour
// (0xAARRGGBB) through the render-state stack and the immediate mode.
void DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, uint32_t colour);
// The display's activation callback: tells the core when the display went
// away while the application is inactive.
int32_t OnDisplayLost(void* argument);
