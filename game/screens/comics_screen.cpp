/*
 * Plays a comic strip through two cooperating objects: the module collects the strip's settings
 * from script commands, and the interface reads them to run the playback. Load makes the
 * interface, runs the include script so that its "SetComics..." commands reach Configure, and only
 * then calls Create, which loads the page sprite and the soundtrack those settings name. Each
 * Update waits out any transition, then moves to the next panel when its time runs out or the skip
 * key is hit, raises the panel's fade level and starts its text. Draw repaints every panel up to
 * the current one. Once the panels run out and no line is up, the screen closes and the scripts
 * get "ComicsEnd".
 */
#include "game/screens/comics_screen.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/warp_item.h"
#include "engine/script/script_manager.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "platform/win32/win32.h"

namespace {

constexpr int32_t kInterfaceWidth = 800;
constexpr int32_t kInterfaceHeight = 600;
constexpr uint32_t kVoiceColour = 0xFFC0C0C0u;
// Values of m_currentLine other than a text id: a caption is on screen, or nothing is. Update's
// end test waits for kNoLine.
constexpr int32_t kCaptionUp = -2;
constexpr int32_t kNoLine = -1;
// The fade level of a panel drawn in full. Update caps its computed level here.
constexpr int32_t kFullyShown = 31;
// Handed to StartTransition on the first update after a destroy when the strip has the clear flag;
// the next constant is handed to it when the strip closes.
constexpr int32_t kClearTransition = 32000;
constexpr int32_t kCloseTransition = 25;
// The vertical alignment of captions: centred.
constexpr int32_t kCentredText = 2;

// Case-insensitive equality, used for both command names and keywords.
bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A colour component above 255, a negative one included, counts as 255.
uint32_t Component(int value) { return static_cast<uint32_t>(value) > 255u ? 255u : static_cast<uint32_t>(value); }

// The word that follows the last folder separator.
const char* FileNameOf(const std::string& path) {
  // For "Spr\\bdi_01.spr" this answers "bdi_01.spr"; a path with no separator is answered whole.
  const size_t slash = path.find_last_of("\\/");
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

// Starts true. The gallery clears it just before it opens a strip, and each close of a strip sets
// it again.
bool CComicsInterface::s_bCenterMouse = true;

// ---- Module -------------------------------------------------------------------

CComicsInterface* CComicsModule::GetComicsInterface() const { return static_cast<CComicsInterface*>(m_interface); }

// A failed BeginLoad fails the load. A failed allocation still reports success, leaving the module
// with no interface.
bool CComicsModule::Load() {
  if (!BeginLoad("Comics", kModuleScript)) return false;
  auto* interface = new (std::nothrow) CComicsInterface();
  if (!interface) return true;
  interface->SetModule(this, m_previous);
  m_interface = interface;
  // The include script's set-up commands reach this module: it is already
  // the core's current screen.
  char include[256];
  // The include path is copied into a fixed buffer, so snprintf cuts a longer path to 255
  // characters.
  std::snprintf(include, sizeof include, "%s", m_includeScript.c_str());
  if (CCore* core = GetCoreInstance()) core->SendCommand("include", include);
  // Create comes after the include script so that it finds the comics name, sound and clear flag
  // already set.
  interface->Create(kInterfaceScript);
  Activate(interface);
  return true;
}

CComicsModule::~CComicsModule() { CComicsModule::Destroy(); }

// The text and area of the root's dialogue are emptied here, because a caption shown by the strip
// would otherwise stay up after it.
void CComicsModule::Destroy() {
  if (CGameInterface* root = GetGameRoot()) {
    if (CTxtItem* text = root->GetAreaText()) text->SetText("");
    if (CDialogAreaWindow* area = root->GetCurrentDialogArea()) area->SetDrawn(false);
  }
  CGameScreenModule::Destroy();
}

// A null argument counts as an empty one. The answer is false only for a command this module does
// not know.
bool CComicsModule::Configure(const char* command, const char* argument) {
  const char* text = argument ? argument : "";
  char word[256] = "";
  if (Is(command, "PlayComics")) {
    SetIncludeScript(text);
  } else if (Is(command, "SetComicsName")) {
    // Only the first word is kept, at most 255 characters, so a name with spaces is cut at the
    // first space.
    std::sscanf(text, "%255s", word);
    SetComicsName(word);
  } else if (Is(command, "SetComicsSnd")) {
    std::sscanf(text, "%255s", word);
    SetComicsSound(word);
  } else if (Is(command, "SetComicsFrameTime")) {
    int frame = 0, ms = 0;
    std::sscanf(text, "%d %d", &frame, &ms);
    SetFrameTime(frame, ms);
  } else if (Is(command, "SetComicsFrameText")) {
    int frame = 0, id = 0;
    std::sscanf(text, "%d %d %255s", &frame, &id, word);
    // A missing or unknown kind word leaves the default kind, a caption shown only with subtitles
    // on.
    CComicsFrameText frameText{id, CComicsFrameText::kSubtitleCaption};
    if (Is(word, "off"))
      frameText.kind = CComicsFrameText::kVoiceOver;
    else if (Is(word, "dial"))
      frameText.kind = CComicsFrameText::kDialogue;
    else if (Is(word, "text"))
      frameText.kind = CComicsFrameText::kCaption;
    SetFrameText(frame, frameText);
  } else if (Is(command, "SetComicsClear")) {
    int value = 0;
    std::sscanf(text, "%d", &value);
    // Only the value 1 turns the clear flag on; any other number, or none, turns it off.
    SetClear(value == 1);
  } else if (Is(command, "SetComicsColorTxt")) {
    int red = 0, green = 0, blue = 0;
    std::sscanf(text, "%d %d %d", &red, &green, &blue);
    // Components are packed as opaque ARGB. For example "255 128 0" gives 0xFFFF8000, and 300 or
    // -1 in any place counts as 255.
    SetTextColour(CColor32(0xFF000000u + Component(red) * 65536u + Component(green) * 256u + Component(blue)));
  } else {
    return false;
  }
  return true;
}

// Frames must be set in ascending order for the end times to add up. For example, frame 0 at 1000
// ms and then frame 1 at 500 ms give end times of 1000 and 1500.
void CComicsModule::SetFrameTime(int32_t frame, int32_t ms) {
  m_durations[frame] = ms;
  // The map's operator[] also creates a zero entry for an unset previous frame. After that,
  // GetCumulativeTime answers 0 for that frame rather than -1.
  m_cumulative[frame] = frame != 0 ? ms + m_cumulative[frame - 1] : ms;
}

void CComicsModule::SetFrameText(int32_t frame, const CComicsFrameText& text) { m_texts[frame] = text; }

CComicsFrameText CComicsModule::GetFrameText(int32_t frame) const {
  auto found = m_texts.find(frame);
  // A default CComicsFrameText has textId -1, and StartPanelText shows nothing for it.
  return found == m_texts.end() ? CComicsFrameText{} : found->second;
}

bool CComicsModule::GetFrameTime(int32_t frame, uint32_t& ms) const {
  auto found = m_durations.find(frame);
  if (found == m_durations.end()) return false;
  // The stored value is signed, so a negative duration reads back as a very large unsigned one.
  ms = static_cast<uint32_t>(found->second);
  return true;
}

int32_t CComicsModule::GetCumulativeTime(int32_t frame) const {
  auto found = m_cumulative.find(frame);
  // Update's skip jumps the soundtrack to this value, the end time of the panel being left.
  return found == m_cumulative.end() ? -1 : found->second;
}

// ---- Interface ------------------------------------------------------------------

CComicsInterface::CComicsInterface() : CGameScreenInterface(kInterfaceWidth, kInterfaceHeight) {}

CComicsInterface::~CComicsInterface() { CComicsInterface::Destroy(); }


// The warp lock taken here is released only in Destroy. m_created is set before the base Create
// runs, so Destroy undoes the rest even after a creation that failed.
bool CComicsInterface::Create(const char* scriptFile) {
  CWarpItem::LockWarp();
  m_created = true;
  if (!CInterface::Create(scriptFile)) return false;
  CCore* core = GetCoreInstance();
  if (!core || !m_module) return false;
  // The interface script is initialised only when it loaded with a valid handle.
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->InitializeScript(m_scriptHandle);
  m_rootInterface = core->GetRootInterface();
  // The root interface is drawn once, unless it is this screen, so the frame under the strip is up
  // before the first panel.
  if (m_rootInterface && m_rootInterface != this) m_rootInterface->Draw();
  // The test is made once and stored, because the module may be gone by the time Destroy runs.
  // "SPR\\bdi_x.spr" keeps the HUD; "SPR\\bd_x.spr" does not.
  m_keepsHud = strncasecmp(FileNameOf(m_module->GetComicsName()), "bdi", 3) == 0;
  // The heads-up windows join this screen; a strip whose page is not one
  // of the "bdi" ones hides them and speaks in the second dialogue area.
  if (CGameInterface* root = m_hud.Lend(dynamic_cast<CWidgetContainer*>(m_root))) {
    if (!KeepsHud()) root->HideHud();
    root->SelectDialogArea(KeepsHud() ? 0 : 1);
  }

  auto* page = new (std::nothrow) CSprItem();
  // The sprite spans the whole screen. If it fails to load, m_page stays null and the page counts
  // as having no frames, so the strip ends as soon as no line is up.
  if (page && page->Create("Comics", m_module->GetComicsName().c_str(), -1, 0.0f, 0.0f, core->GetScreenWidth(),
                           core->GetScreenHeight(), false, false)) {
    m_page = page;
  } else {
    delete page;  // the sprite item wrote the log line
  }
  const std::string sound = m_module->GetComicsSound();
  // The soundtrack is registered under its own file name. Update plays it and moves its play
  // position through that name.
  if (m_soundManager && !sound.empty()) m_soundManager->CreateSound(sound.c_str(), sound.c_str(), 1, true, true);

  // The cursor's state is saved and the cursor hidden; Destroy brings it back.
  m_savedCursorVisible = core->GetCursorState().IsVisible();
  core->GetCursorState().Set(false);
  m_started = false;
  m_panelsShown = false;
  // Playback is held until OnMusicCleaned finds that no transition runs.
  m_transitionRunning = true;
  // A dialogue still playing on the root screen is cut, so the strip's first line does not overlap
  // it.
  if (m_rootInterface && m_rootInterface != this && m_rootInterface->IsDialogPlaying()) m_rootInterface->StopDialog();
  return true;
}

// Everything inside the m_created block runs once, even though Destroy is called explicitly and
// again from the destructor. The page sprite and the base interface are released on every call.
void CComicsInterface::Destroy() {
  if (m_created) {
    m_created = false;
    // A line the play interface speaks with this strip's sounds ends with
    // them.
    CCore* core = GetCoreInstance();
    // A root dialogue is stopped only if it is voiced through this strip's sound manager, which is
    // about to go away.
    if (auto* root = dynamic_cast<CGameInterface*>(core ? core->GetRootInterface() : nullptr);
        root && m_soundManager && root->IsDialogPlaying() && root->GetVoiceSounds() == m_soundManager.get())
      root->StopDialog();
    if (CGameInterface* root = m_hud.GetRoot(); root && !KeepsHud()) {
      // The HUD's in-hand and taken frames are shown again only after a strip that had hidden the
      // HUD.
      for (CWidget* frame : {static_cast<CWidget*>(root->GetInHandFrame()), static_cast<CWidget*>(root->GetTakenFrame())})
        if (frame) frame->SetDrawn(true);
    }
    // The loaned HUD windows go back to the root before the base Destroy deletes this screen's
    // widgets.
    m_hud.Return(dynamic_cast<CWidgetContainer*>(m_root), true);
    if (core) {
      core->StartTransition(kCloseTransition);
      // The saved cursor state is restored only if nothing has shown the cursor in the meantime.
      if (!core->GetCursorState().IsVisible()) core->GetCursorState().Set(m_savedCursorVisible);
      if (s_bCenterMouse) {
        // The mouse is moved to the screen's centre, except after a strip opened by the gallery.
        g_mouse.x = static_cast<int32_t>(core->GetScreenWidth() * 0.5);
        g_mouse.y = static_cast<int32_t>(core->GetScreenHeight() * 0.5);
      }
    }
    // The flag is reset, so the next strip centres the mouse unless the gallery clears it again.
    s_bCenterMouse = true;
    CWarpItem::UnlockWarp();
    // The next Update of this object starts the clear transition when the strip has the clear
    // flag.
    m_recreated = true;
  }
  delete m_page;
  m_page = nullptr;
  CInterface::Destroy();
}

// The text comes from the new current panel. A voice-over passes -1 as the dialogue value and a
// dialogue passes 0, both in the fixed voice colour and through this strip's sounds.
void CComicsInterface::StartPanelText() {
  const CComicsFrameText text = m_module->GetFrameText(m_currentPanel);
  if (text.textId == -1) return;
  switch (text.kind) {
    case CComicsFrameText::kVoiceOver:
    case CComicsFrameText::kDialogue: {
      // A voice line holds the strip open until an "EndVoixOff" for the same id clears
      // m_currentLine.
      m_currentLine = text.textId;
      const CColor32 colour(kVoiceColour);
      if (m_rootInterface)
        m_rootInterface->PlayDialog("Player", text.kind == CComicsFrameText::kVoiceOver ? -1 : 0, text.textId,
                                    &colour, m_soundManager.get());
      break;
    }
    case CComicsFrameText::kSubtitleCaption:
    case CComicsFrameText::kCaption: {
      // The caption goes into the root's current dialogue area and stays up
      // until the next panel; the first kind only with subtitles on.
      m_currentLine = kCaptionUp;
      CGameInterface* root = m_hud.GetRoot();
      CGameCore* game = GetGameCore();
      const bool subtitles = game && game->IsShowSubtitles();
      if (root && (text.kind == CComicsFrameText::kCaption || subtitles)) {
        root->DisplayTextById(text.textId, uint32_t(m_module->GetTextColour()), kCentredText);
        if (CDialogAreaWindow* area = root->GetCurrentDialogArea()) area->SetDrawn(true);
      }
      break;
    }
    default:
      break;
  }
}

// While a transition runs, Update only keeps the panels hidden and returns. Each later update
// advances the panel, fades it in and tests for the end.
void CComicsInterface::Update(int32_t ms) {
  CCore* core = GetCoreInstance();
  if (m_recreated) {
    m_recreated = false;
    if (m_module && m_module->IsClear() && core) core->StartTransition(kClearTransition);
  }
  UpdateCurrentAmbiances();
  // Its scripts may close this screen: nothing more when they did.
  const CWatch<CScreen> self(this);
  CInterface::Update(ms);
  // The watch turns false if the script update destroyed this screen; no member may be touched
  // after that.
  if (!self) return;
  if (!m_module) return;
  if (m_transitionRunning) {
    m_panelsShown = false;
    return;
  }
  const uint32_t now = timeGetTime();
  bool begun = false;
  // This is the first update after a transition. Timers and fade are reset, the soundtrack starts,
  // and begun forces an advance from panel -1 to panel 0.
  if (!m_started) {
    m_started = true;
    m_panelStart = m_lastFadeStep = now;
    m_currentPanel = -1;
    m_fadeLevel = 0;
    m_fadeAccumulator = 0;
    if (m_soundManager && m_soundManager->HasSound(m_module->GetComicsSound().c_str()))
      m_soundManager->PlaySound(m_module->GetComicsSound().c_str(), 1, false);
    begun = true;
  }
  m_panelsShown = true;

  // The accumulator takes the whole time since the last step at every
  // update, so the level rises faster when updates come often.
  if (m_fadeLevel < 32) {
    // Each update adds the full time since the last step, but the step itself happens only once 62
    // ms have passed. For example, updates at 30, 60 and 90 ms add up to 180, and at 90 ms the
    // level becomes 180 × 0.016 = 2.
    const uint32_t since = now - m_lastFadeStep;
    m_fadeAccumulator += static_cast<int32_t>(since);
    if (since > 62) {
      const int32_t level = static_cast<int32_t>(m_fadeAccumulator * 0.0005 * 32);
      m_fadeLevel = level > kFullyShown ? kFullyShown : level;
      m_lastFadeStep = now;
    }
  }

  const bool skipDown = IsKeyDown(kSkipKey);
  // Only the press counts as a skip, so a held key skips one panel, not one panel per frame.
  const bool skip = skipDown && !m_previousSkipKey;
  m_previousSkipKey = skipDown;

  bool advance = skip || begun;
  if (!advance) {
    // The default duration cannot be exceeded by the unsigned difference, so a panel with no time
    // set waits for a skip.
    uint32_t duration = 0xFFFFFFFFu;
    m_module->GetFrameTime(m_currentPanel, duration);
    advance = now - m_panelStart > duration;
  }
  if (advance) {
    // A caption lasts only until the next panel, while a voice line is left running.
    if (m_currentLine == kCaptionUp) m_currentLine = kNoLine;
    // Skipping moves the soundtrack to the end time of the panel being left, keeping sound and
    // panels in step. Advancing from panel -1 leaves the soundtrack alone.
    if (skip && m_currentPanel != -1 && m_soundManager && m_soundManager->HasSound(m_module->GetComicsSound().c_str()))
      m_soundManager->SetPlayPositionSnd(m_module->GetComicsSound().c_str(),
                                         static_cast<uint32_t>(m_module->GetCumulativeTime(m_currentPanel)));
    m_panelStart = m_lastFadeStep = now;
    ++m_currentPanel;
    m_fadeLevel = 0;
    m_fadeAccumulator = 0;
    StartPanelText();
  }

  // The strip ends only when every frame has come up and no voice line is still waiting for its
  // end.
  const int32_t frameCount = m_page ? m_page->GetFrameCount() : 0;
  if (m_currentPanel >= frameCount && m_currentLine == kNoLine) {
    // m_started is cleared so this block does not start the strip over while the closing screen is
    // still updated.
    m_started = false;
    m_fadeLevel = kFullyShown;
    // The notice is sent after the close request and names the include script, which the scene
    // script can use to tell strips apart.
    if (core) core->CloseTopScreen();
    const std::string include = m_module->GetIncludeScript();
    if (m_scriptManager && m_scriptHandle != -1)
      m_scriptManager->ActionNotifyScript(m_scriptHandle, include.c_str(), "ComicsEnd", nullptr, 0);
    NotifySceneScript(include.c_str(), "ComicsEnd");
  }
}

// With the clear flag set, the strip draws on a cleared screen. Without it, the strip draws over
// the previous screen.
void CComicsInterface::Draw() {
  if (m_module && m_module->IsClear())
    ClearBackBuffer(CColor32(), 0);
  else if (m_previous && m_previous != this)
    m_previous->Draw();
  // The root is drawn only if it is neither the previous screen, already drawn, nor this one.
  if (m_rootInterface && m_rootInterface != m_previous && m_rootInterface != this) m_rootInterface->Draw();
  if (m_panelsShown && m_page) {
    const int32_t frameCount = m_page->GetFrameCount();
    // Panels before the current one are painted in full and the current one at its fade level. A
    // panel index past the frame count keeps the last frame set.
    for (int32_t i = 0; i <= m_currentPanel; ++i) {
      m_page->SetTransparency(kFullyShown);
      if (i == m_currentPanel) m_page->SetTransparency(m_fadeLevel);
      if (i < frameCount) m_page->SetFrame(i);
      m_page->OnPaint();
    }
  }
  // No line and no caption: the dialogue area is emptied and hidden.
  if (m_currentLine == kNoLine)
    if (CGameInterface* root = m_hud.GetRoot()) {
      // This runs on every Draw while no line is up, so a caption is wiped once Update has
      // released it.
      root->DisplayText("", CGameInterface::kWhite, kCentredText);
      if (CDialogAreaWindow* area = root->GetCurrentDialogArea()) area->SetDrawn(false);
    }
  CInterface::Draw();
}

void CComicsInterface::OnMusicCleaned(int32_t /*value*/) {
  // The clear flag's Draw clears the screen at every frame, the first one
  // after a transition included.
  CCore* core = GetCoreInstance();
  // A missing core counts as no transition, which lets playback start.
  m_transitionRunning = core && core->IsTransitionRunning();
}

const char* CComicsInterface::Command(const char* command, const char* argument) {
  // A null command is answered with null and is not forwarded.
  if (!command) return nullptr;
  if (Is(command, "ExitPuzzleComics")) {
    NotifySceneScript("ExitPuzzleComics", "ExitPuzzleComics");
    return nullptr;
  }
  // The argument is the id of the line that ended; an end for any other line is ignored.
  if (Is(command, "EndVoixOff") && m_currentLine != kNoLine && argument &&
      std::atoi(argument) == m_currentLine) {
    // The line's end shows the cursor: the hovered widget's leave may end
    // the strip, at once when a script's command came from outside the
    // frame's screen code.
    const CWatch<CScreen> self(this);
    // StopDialog may lead to this screen being destroyed, so the watch is checked before
    // m_currentLine is written.
    if (m_rootInterface) m_rootInterface->StopDialog();
    if (!self) return nullptr;
    m_currentLine = kNoLine;
  }
  // Every command, handled or not, is forwarded to the previous screen unless that screen is this
  // one.
  return m_previous && m_previous != this ? m_previous->Command(command, argument) : nullptr;
}

bool CComicsInterface::PlayDialog(const char* name, int32_t value, int32_t line, const CColor32* colour,
                                  CSoundManagerEx* sounds) {
  // Dialogue requests go to the previous screen; with none, the answer is false.
  return m_previous && m_previous != this ? m_previous->PlayDialog(name, value, line, colour, sounds) : false;
}

void CComicsInterface::StopDialog() {
  if (m_previous && m_previous != this) m_previous->StopDialog();
}
