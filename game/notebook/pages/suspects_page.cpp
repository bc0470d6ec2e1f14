/*
 * Runs the monk's notes pages. Laying the notes on a page sets the notes flag and builds that page
 * and its partner. Each page then shows a background, the sign pictures of its suspects and the
 * note texts. m_signs holds the sign pictures in suspect order from m_firstSuspect, and Write
 * indexes it to reveal a sign when the pencil is released over that suspect's note. Sign flags are
 * script variables, so a rebuilt page shows the signs that were already written.
 */
#include "game/notebook/pages/suspects_page.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

constexpr const char* kNotes = "NotesMoine";
constexpr const char* kNotesFlag = "bNotesMoine";
constexpr const char* kPencil = "ToolCrayon";
// The texts of the right page that only earn a remark when written on.
constexpr int32_t kUnwritable[2] = {2070, 2076};
// A text window is recognised by this many characters of its name.
constexpr size_t kTextKey = 18;

struct CSign {
  const char* file;
  int32_t notes;
};
const CSign kSigns[CSuspectsPage::kSuspects] = {
    {"SPR\\P_belier.spr", 2064}, {"SPR\\P_taureau.spr", 2066}, {"SPR\\P_gemeaux.spr", 2068},
    {"SPR\\P_lion.spr", 2072},   {"SPR\\P_vierge.spr", 2074},
};

// The suspect's name, as its sign flag ("bSigne" and the name) spells it.
std::string SuspectName(int32_t suspect) { return CSuspectsPage::SignFlag(suspect) + 6; }

// Leaving restores the custom cursor while something is in hand, and otherwise sets an empty
// cursor name.
void ShowCursorFor(bool enter, const char* enterCursor) {
  if (enter)
    SetCursor(enterCursor);
  else
    SetCursor(Dragging() ? "CS_CUSTOM" : "");
}

}  // namespace

const char* CSuspectsPage::SignFlag(int32_t suspect) { return story::kSignatureFlags[suspect]; }

CSuspectsPage::CSuspectsPage(int32_t number, int32_t firstSuspect, int32_t suspects, std::vector<CSuspectText> texts)
    : CStandardPage(CNotebookKind::kCharacters, number),
      m_firstSuspect(firstSuspect),
      m_suspectCount(suspects),
      m_texts(std::move(texts)) {
  // Every text window name of this page starts with this prefix, for example "WTextPersosP2_" on
  // page 2.
  std::snprintf(m_textPrefix, sizeof m_textPrefix, "WTextPersosP%d_", number);
}

void CSuspectsPage::BuildContent() {
  // Nothing is built before the notes flag is set, and m_built stops a second build.
  if (!m_window || m_built || !ScriptFlag(kNotesFlag)) return;
  const int32_t page = GetNumber();
  char sprite[64], file[64], window[64];
  std::snprintf(sprite, sizeof sprite, "SPR_NotesBackgroundP%d", page);
  std::snprintf(file, sizeof file, "SPR\\P_%d_notes.SPR", page);
  std::snprintf(window, sizeof window, "WNotesBackgroundP%d", page);
  // The background is drawn but disabled, so it takes no mouse events.
  SetWindowShown(AddPictureWidget(m_window, sprite, file, window, false, -1), true, false);
  m_signs.clear();
  // m_signs is cleared and refilled in order, so entry s - m_firstSuspect is suspect s's sign.
  for (int32_t s = m_firstSuspect; s < m_firstSuspect + m_suspectCount; ++s) {
    const std::string name = SuspectName(s);
    CWidget* sign = AddPictureWidget(m_window, ("SPR_SigneZodiaque" + name).c_str(), kSigns[s].file,
                                     ("WSigneZodiaque" + name).c_str(), false, -1);
    // A sign is drawn only if its flag is already set, and it is never enabled.
    SetWindowShown(sign, ScriptFlag(SignFlag(s)), false);
    m_signs.push_back(sign);
  }
  for (const CSuspectText& t : m_texts) {
    // The window name is the prefix, the text id and an underscore; for example, text 2064 on page
    // 2 gives "WTextPersosP2_2064_".
    std::snprintf(window, sizeof window, "%s%d_", m_textPrefix, t.text);
    CWidget* text = AddTextWidget(m_window, t.x, t.y, t.width, t.height, t.text, CColor32(0x000A0A0Au), t.font,
                                  window, t.horizontal, 0);
    // A note with suspect -1 fails both tests, so it stays drawn but disabled.
    const bool writable = t.suspect == -2 || (t.suspect >= 0 && !ScriptFlag(SignFlag(t.suspect)));
    SetWindowShown(text, true, writable);
  }
  m_built = true;
}

void CSuspectsPage::DestroyContent() {
  CStandardPage::DestroyContent();
  // The sign pointers are dropped together with the content, so the next BuildContent refills them
  // in suspect order.
  m_signs.clear();
}

void CSuspectsPage::Write(CWidget* text) {
  CNotebookHost& host = NotebookHost();
  const char* name = text->GetName();
  for (int32_t s = m_firstSuspect; s < m_firstSuspect + m_suspectCount; ++s) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", m_textPrefix, kSigns[s].notes);
    // kTextKey 18 is the length of "WTextPersosP2_2064", so the trailing underscore of the window
    // name is ignored. The id must still match in full, and case is ignored.
    if (strncasecmp(name, key, kTextKey) != 0) continue;
    SetScriptVar(SignFlag(s), 1.0f);
    SetWindowDrawn(m_signs[size_t(s - m_firstSuspect)], true);
    SetWindowEnabled(text, false);
    host.SoundEvent("N_EcrirePlume", 0);
    // The closing line plays only when all five sign flags, across both pages, are set; any unset
    // flag returns first.
    for (int32_t other = 0; other < kSuspects; ++other)
      if (!ScriptFlag(SignFlag(other))) return;
    host.StartVoixOffCharacter(3524, "Player");
    return;
  }
  // A text that matched none of this page's suspects is checked against the two unwritable texts.
  // The key always uses page 2's prefix, so only page 2's windows can match.
  for (int32_t remark : kUnwritable) {
    char key[32];
    std::snprintf(key, sizeof key, "WTextPersosP2_%d", remark);
    if (strncasecmp(name, key, kTextKey) == 0) {
      host.StartVoixOffCharacter(2077, "Player");
      return;
    }
  }
}

void CSuspectsPage::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  const std::string dragged = NotebookHost().GetDraggedItemName();
  const bool onPage = SameName(widget->GetName(), m_window->GetName());
  const bool onText = NameStarts(widget->GetName(), m_textPrefix);
  // A left click on the page with the notes in hand lays them, and the partner page is rebuilt so
  // that both pages show the notes.
  if (kind == kPageClic && arg == 1 && onPage && dragged == kNotes) {
    TakeSheet();
    SetScriptVar(kNotesFlag, 1.0f);
    BuildContent();
    if (m_partner) m_partner->BuildContent();
    SheetLaidSound();
  } else if ((kind == kPageEnter || kind == kPageLeave) && onPage) {
    // Over the page, the notes in hand give the action cursor, any "Tool" object gives the custom
    // cursor, and anything else gives an empty name.
    const char* cursor = dragged == kNotes ? "CS_CUSTOM_ACTION" : NameStarts(dragged.c_str(), "Tool") ? "CS_CUSTOM" : "";
    ShowCursorFor(kind == kPageEnter, cursor);
  } else if ((kind == kPageEnter || kind == kPageLeave) && onText) {
    const char* cursor = dragged == kPencil                    ? "CS_CUSTOM_ACTION"
                         : NameStarts(dragged.c_str(), "Tool") ? "CS_CUSTOM_NOACTION"
                                                               : "CS_NOACTION";
    ShowCursorFor(kind == kPageEnter, cursor);
  } else if (kind == kPageRelease && arg == 1 && onText && CommandNumber("IsDraggedItem", kPencil) == 1) {
    Write(widget);
  }
}
