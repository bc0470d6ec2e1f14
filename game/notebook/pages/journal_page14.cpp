/*
 * Builds journal page 14 once the person's theme flag is set: one text block with a heading and
 * three paragraphs, each paragraph led by the body font code. It also sets the spread's flag.
 */
#include "game/notebook/pages/journal_page14.h"

#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

void CJournalPage14::BuildContent() {
  using namespace notebook;
  if (EnsureShown()) return;
  if (!ScriptFlag(story::kPersonThemeFlag)) return;
  std::string text;
  AddLine(text, kFontHeading, 3174);
  for (int32_t paragraph : {3175, 3176, 3177}) text += FontCode(kFontText) + Text(paragraph);
  AddTextBlock(m_window, 610, 73, 325, 400, "WTextP14_All", text.c_str(), kPageTextColour, kFontText);
  SetScriptVar("bCarnetPage13Et14", 1.0f);
  m_built = true;
}
