// The dialogue areas, the voice lines, the retort choices and the
// scrolling texts of the root interface.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/audio/sound.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/zone_item.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/object_entry.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "game/interface/interface_space.h"

namespace {

// A stored voice name equal to this plays the placeholder voice instead of an OGG file.
constexpr char kPlaceholderName[] = "BLABLA.WAV";
// Also the fallback when the OGG voice cannot be created.
constexpr char kPlaceholderVoice[] = "wav\\Blabla.wav";
// The subject with this text id is written as a plain heading line in the choice list.
constexpr int32_t kHeadingLine = 2676;
// Cap on the choice list text, checked after each subject.
constexpr size_t kChoiceTextRoom = 16363;
// Cursor number posted to the scripts while the choices show.
constexpr int32_t kChoiceCursor = 8;
// Alignment code for centring, used both horizontally and vertically.
constexpr int32_t kCentred = 2;

bool Subtitles() {
  CGameCore* game = GetGameCore();
  // Subtitles count as on when there is no game core.
  return !game || game->IsShowSubtitles();
}

// The object clock cut to 32 bits; the timed text compares differences of these values.
int32_t Now() { return int32_t(ObjectClockNow()); }

}  // namespace

CTxtItem* CGameInterface::GetAreaText() const {
  // Also null when the current area's item is not a text item.
  return m_currentArea ? dynamic_cast<CTxtItem*>(m_currentArea->GetItem()) : nullptr;
}

void CGameInterface::SelectDialogArea(int32_t kind) {
  // Asking for the kind already selected leaves everything as shown.
  if (kind == m_dialogAreaKind) return;
  m_timedTextStart = -1;
  for (CDialogAreaWindow* area : m_dialogues)
    if (area) area->SetDrawn(false);
  // Kinds 1 and 2 pick their own areas and any other value picks area 0. The raw kind is still
  // kept, so a later check for kind 2 sees exactly what was passed.
  m_currentArea = m_dialogues[kind == 1 ? 1 : kind == 2 ? 2 : 0];
  m_dialogAreaKind = kind;
}

void CGameInterface::ShowAreaText(CTxtItem* text, const char* value, uint32_t colour, int32_t verticalCode) {
  if (!text) return;
  text->horizontalAlignment = kCentred;
  text->verticalAlignment = verticalCode;
  text->colour = CColor32(colour);
  text->SetText(value);
}

bool CGameInterface::DisplayText(const char* text, uint32_t colour, int32_t verticalCode) {
  if (m_dialogAreaKind == 2) SelectDialogArea(0);
  // Null or empty text clears the area at once, without fading.
  if (!text || !*text) return ClearText(false);
  if (!m_currentArea) return false;
  m_currentArea->Show(true);
  // Cancels any running timer, so an earlier timed text does not clear the new text.
  m_timedTextStart = -1;
  CTxtItem* item = GetAreaText();
  if (!item) return false;
  item->horizontalAlignment = kCentred;
  item->verticalAlignment = verticalCode;
  item->colour = CColor32(colour);
  return item->SetText(text);
}

bool CGameInterface::DisplayTextById(int32_t id, uint32_t colour, int32_t verticalCode) {
  return DisplayText(StringOf(id).c_str(), colour, verticalCode);
}

// With fade the area is told to hide; otherwise it stops drawing at once. The text is emptied
// either way, and the result is whether that worked.
bool CGameInterface::ClearText(bool fade) {
  // Leaving the choice area first means ClearText never empties the retort list.
  if (m_dialogAreaKind == 2) SelectDialogArea(0);
  if (!m_currentArea) return false;
  if (fade)
    m_currentArea->Show(false);
  else
    m_currentArea->SetDrawn(false);
  m_timedTextStart = -1;
  CTxtItem* item = GetAreaText();
  return item && item->SetText("");
}

void CGameInterface::DisplayTimedText(const char* text, int32_t duration, uint32_t colour) {
  DisplayText(text, colour, kCentred);
  // Set after DisplayText, which resets the start to -1; in the other order the text would not be
  // timed.
  m_timedTextStart = Now();
  m_timedTextDuration = duration;
}

void CGameInterface::DisplayTimedTextById(int32_t id, int32_t duration, uint32_t colour) {
  DisplayTimedText(StringOf(id).c_str(), duration, colour);
}

void CGameInterface::UpdateTimedText() {
  // Clears once the elapsed clock exceeds the duration: started at 1000 with a duration of 3000,
  // the text goes at the first update after 4000.
  if (m_timedTextStart == -1 || Now() - m_timedTextStart <= m_timedTextDuration) return;
  m_timedTextStart = m_timedTextDuration = -1;
  ClearText(true);
}

void CGameInterface::DrawDialogAreaBackground(int32_t alpha) {
  CCore* core = GetCore();
  if (!core) return;
  // Alpha is clamped to 0..255, and the rectangle is filled black with only that alpha.
  const uint32_t a = alpha < 0 ? 0u : alpha > 255 ? 255u : uint32_t(alpha);
  // Areas 0 and 2 share one backdrop rectangle; area 1 and no area use the other.
  const CRectangle& r = m_currentArea == m_dialogues[0] || m_currentArea == m_dialogues[2] ? kDialogAreaA : kDialogAreaB;
  // From the 1024 x 768 space to the screen's pixels.
  const float sx = float(core->GetScreenWidth()) / 1024.0f, sy = float(core->GetScreenHeight()) / 768.0f;
  // One is added to the right and bottom edges before scaling, so the last pixel row and column
  // are covered; on a 1280-wide screen a right edge of 799 becomes 1000.
  const CRectangle screen(int32_t(float(r.top) * sy), int32_t(float(r.bottom + 1) * sy),
                          int32_t(float(r.right + 1) * sx), int32_t(float(r.left) * sx));
  ::DrawFilledRect(&core->GetBackBufferSurface(), screen, a << 24);
}

// ---- Voice lines --------------------------------------------------------------

std::string CGameInterface::VoiceFile(const std::string& stored) {
  // "Intro" gives "OGG\Intro.ogg".
  return stored == kPlaceholderName ? std::string(kPlaceholderVoice) : "OGG\\" + stored + ".ogg";
}

bool CGameInterface::CreateVoice(CSoundManagerEx* sounds, const char* name, const std::string& stored) {
  // If the file's sound cannot be created, the placeholder voice is tried under the same name.
  return sounds->CreateSound(name, VoiceFile(stored).c_str(), 1, true, true) ||
         sounds->CreateSound(name, kPlaceholderVoice, 1, true, true);
}

bool CGameInterface::PlayVoiceLine(const char*, int32_t, int32_t line, const CColor32*, CSoundManagerEx* sounds) {
  // The flag is set before any check, so it stays set even when the line cannot play.
  m_dialogPlaying = true;
  CCore* core = GetCore();
  std::string text, voice;
  if (!core || !core->GetStringManager().GetStrings(uint32_t(line), text, voice) || !sounds) return false;
  std::snprintf(m_dialogSound, sizeof m_dialogSound, "DialManager%d", line);
  if (!CreateVoice(sounds, m_dialogSound, voice)) return false;
  if (!sounds->PlaySound(m_dialogSound, 1, false)) return false;
  // Only a line that started playing can be stopped again.
  m_voiceStopped = false;
  return true;
}

bool CGameInterface::PlayDialogLine(const char* name, int32_t mode, int32_t line, const CColor32* colour,
                                    CSoundManagerEx* sounds) {
  // The root is disabled and the choice area left before the voice starts.
  EnableRoot(false);
  m_inMultipleChoice = false;
  if (m_dialogAreaKind == 2) SelectDialogArea(0);
  const bool ok = PlayVoiceLine(name, mode, line, colour, sounds);
  // Non-negative modes show the subtitle in the given colour, or white without one; with subtitles
  // off the area stops drawing. A negative mode leaves the area as it was.
  if (ok && mode >= 0 && m_currentArea) {
    if (Subtitles()) {
      m_timedTextStart = -1;
      ShowAreaText(GetAreaText(), StringOf(line).c_str(), colour ? uint32_t(*colour) : kWhite, kCentred);
      m_currentArea->Show(true);
    } else {
      m_currentArea->SetDrawn(false);
    }
  }
  return ok;
}

bool CGameInterface::PlayDialog(const char* name, int32_t mode, int32_t line, const CColor32* colour,
                                CSoundManagerEx* sounds) {
  // The manager is kept for StopVoiceLine and IsVoiceSilent.
  m_voiceSounds = sounds;
  LockScene(true);
  const bool ok = PlayDialogLine(name, mode, line, colour, sounds);
  // Mode -1, which PlayDialogLine leaves alone, shows the subtitle here; other negative modes show
  // nothing.
  if (ok && mode == -1 && Subtitles() && m_currentArea) {
    m_timedTextStart = -1;
    ShowAreaText(GetAreaText(), StringOf(line).c_str(), colour ? uint32_t(*colour) : kWhite, kCentred);
    m_currentArea->Show(true);
  }
  return ok;
}

void CGameInterface::StopVoiceLine() {
  if (m_voiceStopped || m_cursorVisible) return;
  m_voiceStopped = true;
  if (CSound* voice = m_voiceSounds ? m_voiceSounds->GetNameSnd(m_dialogSound) : nullptr) {
    if (!voice->Stop()) {
      // A failed stop clears the flag so a later call tries again, and the area stays shown.
      m_voiceStopped = false;
      return;
    }
  }
  // When no sound has that name, the area is still hidden.
  if (m_currentArea) m_currentArea->Show(false);
}

void CGameInterface::SkipDialogLine() {
  // During the retort choices a skip does nothing.
  if (m_dialogPlaying && !m_inMultipleChoice) StopVoiceLine();
}

void CGameInterface::UpdateSkipKey() {
  const bool key = IsKeyDown(CGameCore::kSkipKey);
  // Skips only on a fresh press, so the latch must have been clear after the previous update.
  if (key && !m_skipLatch) SkipDialogLine();
  // The latch also holds while mouse button 0 is down, so a key pressed while holding the button
  // does not skip.
  m_skipLatch = key || GetWorldHost()->IsButtonDown(0, false);
}

float CGameInterface::GetRetortDuration(int32_t line) {
  CCore* core = GetCore();
  std::string text, voice;
  // -1 means the line has no strings; 0 means no voice could be made for it.
  if (!core || !core->GetStringManager().GetStrings(uint32_t(line), text, voice)) return -1.0f;
  CSoundManagerEx* sounds = core->GetSoundManager();
  // Room for "DialManager", any int32_t with its sign, and the terminator.
  char name[26];
  std::snprintf(name, sizeof name, "DialManager%d", line);
  if (!sounds || !CreateVoice(sounds, name, voice)) return 0.0f;
  // A temporary sound is made only to read its length, and is then destroyed.
  CSound* sound = sounds->GetNameSnd(name);
  const float seconds = sound ? sound->GetDuration() : 0.0f;
  sounds->DestroySound(name);
  return seconds;
}

// ---- Retort choices ------------------------------------------------------------

void CGameInterface::ShowRetortChoices() {
  EnableRoot(false);
  // m_choicesShown tells EndDialog to recentre the mouse and the view.
  m_choicesShown = true;
  m_inMultipleChoice = true;
  CDialogAreaWindow* choiceArea = m_dialogues[2];
  if (!choiceArea) return;
  if (m_currentArea != choiceArea) {
    // SelectDialogArea hides every area, so whether the area left behind was showing carries over
    // to the choice area.
    const bool wasShown = m_currentArea && m_currentArea->IsDrawn();
    SelectDialogArea(2);
    if (wasShown) choiceArea->SetDrawn(true);
  }
  CCore* core = GetCore();
  if (core) {
    core->GetScriptManager().PostActionNotify(m_scriptHandle, "dummy", "SetCursor", nullptr, kChoiceCursor);
    core->CenterView(false);
  }
  LockScene(true);
  CSpwItem::EnableSprites(false);
  CZoneItem::EnableZones(false);
  // The hovered widget's leave, told as the cursor shows, may start a new
  // game, which makes this interface's windows anew: the choices are not
  // shown then.
  const CWatch<CWidgetBase> area(choiceArea);
  if (core) core->ShowCursor(true);
  if (!area) return;

  std::string text;
  CGameDialogManager* dialogs = GetGameCore() ? GetGameCore()->GetDialogManager() : nullptr;
  if (dialogs) {
    char line[1024];
    for (const CDialogSubject& subject : dialogs->GetSubjects()) {
      const std::string said = StringOf(subject.identifier);
      // For each subject: the heading text goes on its own line, a subject whose name holds "_Off"
      // is followed by a blank line, and any other subject becomes a link such as "@12[- Hello]"
      // for id 12 with the text Hello, marked '_' instead of '@' once its retort has been told.
      if (subject.identifier == kHeadingLine)
        text += said + "\r\n";
      else if (subject.name.find("_Off") != std::string::npos)
        text += said + "\r\n\r\n";
      else {
        const char mark = dialogs->HasRetortBeenTold(subject.name.c_str()) ? '_' : '@';
        std::snprintf(line, sizeof line, "%c%d[- %s]\r\n", mark, subject.identifier, said.c_str());
        text += line;
      }
      // The cap is applied after each subject, so the text never passes it by more than one entry.
      if (text.size() > kChoiceTextRoom) text.resize(kChoiceTextRoom);
    }
  }
  if (auto* choices = dynamic_cast<CLinkTextItem*>(choiceArea->GetItem())) {
    choices->SetText(text.c_str(), 0, 2);
    // The choices take clicks while the rest of the root is disabled.
    choices->SetEnabled(true);
  }
  choiceArea->Show(true);
  m_dialogPlaying = true;
}

void CGameInterface::PlayChosenRetort() {
  EnableRoot(false);
  m_inMultipleChoice = false;
  // On leaving the choice area, area 0 stays drawn only when the choices were drawn and subtitles
  // are on.
  if (m_dialogAreaKind == 2) {
    const bool wasShown = m_dialogues[2] && m_dialogues[2]->IsDrawn();
    SelectDialogArea(0);
    if (wasShown && Subtitles() && m_currentArea) m_currentArea->SetDrawn(true);
  }
  CCore* core = GetCore();
  if (!core) return;
  core->ShowCursor(false);
  CGameDialogManager* dialogs = GetGameCore() ? GetGameCore()->GetDialogManager() : nullptr;
  const CDialogRetort* retort = dialogs ? dialogs->GetCurrentRetort() : nullptr;
  // Nothing plays unless the current retort is running or due.
  if (!retort || !(dialogs->IsRetortRunning() || dialogs->IsRetortDue())) return;
  const CDialogSpeaker* speaker = dialogs->GetSpeaker(retort->speaker.c_str());
  // A speaker that is not found gives opaque white.
  const CColor32 colour(speaker ? speaker->colour : 0xFFFFFFFFu);
  m_voiceSounds = core->GetSoundManager();
  if (!PlayVoiceLine("", 0, retort->line, &colour, m_voiceSounds) || !m_currentArea) return;
  if (Subtitles()) {
    m_timedTextStart = -1;
    ShowAreaText(GetAreaText(), StringOf(retort->line).c_str(), uint32_t(colour), kCentred);
    m_currentArea->Show(true);
  } else {
    // With subtitles off the area is hidden.
    m_currentArea->Show(false);
  }
}

void CGameInterface::EndDialog() {
  CInterface::StopDialog();
  CCore* core = GetCore();
  if (core) core->ShowCursor(false);
  if (m_currentArea) m_currentArea->Show(false);
  // After a choice list the mouse goes to the screen centre, 512 by 384 on a 1024 by 768 screen,
  // and the view is centred.
  if (m_choicesShown && core) {
    g_mouse.x = int32_t(core->GetScreenWidth() * 0.5);
    g_mouse.y = int32_t(core->GetScreenHeight() * 0.5);
    core->CenterView(true);
  }
  LockScene(false);
  m_inMultipleChoice = false;
  m_choicesShown = false;
  m_dialogPlaying = false;
  // The flags are cleared before the root comes back, and the cursor is released last.
  EnableRoot(true);
  if (core) core->ReleaseCursor();
}

// ---- Scrolling text ------------------------------------------------------------

void CGameInterface::SetScrollText(const char* text) {
  if (m_dialogAreaKind == 2) SelectDialogArea(0);
  CTxtItem* item = GetAreaText();
  if (!item) return;
  if (text && *text) {
    item->colour = CColor32(m_scrollColour);
    item->SetTextNoCopy(text);
    // Laying out the text counts its lines, and the count decides the alignment: with a maximum of
    // 10, 12 lines give code 0 and 9 lines are centred.
    m_scrollLineCount = item->BuildLinkZones();
    // Only the pointer is kept, so the text must outlive its display; ExecuteCommand passes its
    // member buffer.
    m_scrollText = text;
    SetScrollTextVAlign(m_scrollLineCount > m_scrollMaxLines - 1 ? 0 : kCentred);
    item->SetTextNoCopy(text);
    if (m_currentArea) m_currentArea->Show(true);
    m_timedTextStart = -1;
  } else {
    item->SetText("");
    m_scrollLineCount = 0;
    // Dropping the pointer makes UpdateScrollers disable every button.
    m_scrollText = nullptr;
  }
  // Every call starts again at the first line.
  m_scrollFirstLine = 0;
  item->firstLine = 0;
  UpdateScrollers();
}

void CGameInterface::SetScrollTextVAlign(int32_t verticalCode) {
  if (CTxtItem* item = GetAreaText()) {
    item->horizontalAlignment = kCentred;
    item->verticalAlignment = verticalCode;
  }
}

void CGameInterface::UpdateScrollers() {
  const bool up = m_scrollText && m_scrollFirstLine >= 1;
  const bool down = m_scrollText && m_scrollFirstLine < m_scrollLineCount - m_scrollMaxLines;
  const bool enabled[4] = {up, down, up, down};
  for (int i = 0; i < 4; ++i)
    if (m_scrollButtons[i]) m_scrollButtons[i]->SetEnabled(enabled[i]);
}

void CGameInterface::ShowScrollers(bool show) {
  // Showing enables every button; UpdateScrollers may disable some again.
  for (CWidget* button : m_scrollButtons) {
    if (!button) continue;
    button->SetDrawn(show);
    button->SetEnabled(show);
  }
}

void CGameInterface::ScrollText(CWidget* button) {
  if (!button) return;
  if (button == m_scrollButtons[2]) {
    m_scrollFirstLine = 0;
  } else if (button == m_scrollButtons[0]) {
    m_scrollFirstLine = m_scrollFirstLine - m_scrollSpeed < 0 ? 0 : m_scrollFirstLine - m_scrollSpeed;
  } else if (button == m_scrollButtons[1]) {
    m_scrollFirstLine += m_scrollSpeed;
    if (m_scrollFirstLine > m_scrollLineCount - 2) m_scrollFirstLine = m_scrollLineCount - 2;
  } else if (button == m_scrollButtons[3]) {
    m_scrollFirstLine = m_scrollLineCount - 2;
  } else {
    // Any other widget changes nothing.
    return;
  }
  if (CTxtItem* item = GetAreaText()) item->firstLine = m_scrollFirstLine;
}
