/*
 * Turns link markup into plain text plus link ranges, then has the font manager lay the text out
 * to get one box per laid-out piece of each link. The boxes are kept as CTextLink entries whose
 * states (normal, hovered, selected, dim) the mouse changes in Update. OnPaint draws each visible
 * box by pointing one embedded text item at the work surface with that box's text, colour and
 * rectangle. When the text is taller than the item, m_scrollOffset from SetLevel shifts the boxes
 * up and hides those whose top lies above it. Refresh rebuilds everything from the kept source
 * text and alignments.
 */
#include "engine/ui/link_text_item.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/log.h"
#include "engine/render/blit.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_manager.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

// Digits kept for one card index; a sixteenth digit makes parsing fail.
constexpr size_t kMaxCardDigits = 15;
// The layout counts a link's bytes in one byte.
constexpr size_t kMaxLinkBytes = 255;

int32_t LinkScreenWidth() { return GetWorldHost()->GetScreenWidth(); }
int32_t LinkScreenHeight() { return GetWorldHost()->GetScreenHeight(); }

int32_t CardIndex(const std::string& digits) {
  // Empty digits give card 0. For example "12" gives 12, and "9999999999" saturates to INT32_MAX.
  if (digits.empty()) return 0;
  // At most 15 digits: the value fits in 64 bits; past 32 bits it saturates.
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

}  // namespace

// '@' or '_' opens a link, and '_' marks it dim. Digits that follow form the card index, and a '['
// at depth 0 then opens the link's words, which run to the matching ']'. Markers, digits and the
// outer brackets are left out of the output. For example, "see @12[the map] now" gives "see the
// map now" and one link with card 12, start 4 and length 7.
bool ParseLinkText(const char* text, int32_t codePage, std::string& output, std::vector<CParsedLink>& links) {
  output.clear();
  links.clear();
  if (!text) return true;
  const size_t size = std::strlen(text);
  output.reserve(size);
  bool inLink = false, inWords = false, dim = false;
  // Counts unmatched brackets in plain text. A link's '[' opens its words only at depth 0, and the
  // link then reuses this counter for its own nesting, leaving it at 0 when the link closes.
  int64_t depth = 0;
  std::string digits;
  size_t wordsStart = 0;
  for (size_t at = 0; at < size;) {
    const int32_t length = std::max<int32_t>(TextCharLength(codePage, text + at), 1);
    const char c = text[at];
    // Two-byte characters of the code page are copied whole and never read as markup.
    if (length == 2) {
      output.append(text + at, 2);
      at += 2;
      continue;
    }
    ++at;
    if (!inLink) {
      if (c == '@' || c == '_') {
        inLink = true;
        inWords = false;
        dim = c == '_';
        digits.clear();
        continue;
      }
      if (c == '[') ++depth;
      if (c == ']') --depth;
      // Brackets outside links stay in the output; they only change the depth.
      output.push_back(c);
      continue;
    }
    if (c == '@' || c == '_') continue;  // markers inside a link are dropped
    if (!inWords) {
      if (c >= '0' && c <= '9') {
        if (digits.size() == kMaxCardDigits) {
          LogMessage("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur parsing card index de fiche > 16 chiffres !");
          return false;
        }
        digits.push_back(c);
        continue;
      }
      if (c == '[' && depth == 0) {
        inWords = true;
        depth = 1;
        wordsStart = output.size();
        continue;
      }
      // Other characters between the marker and the '[' go into the plain text.
      output.push_back(c);
      continue;
    }
    if (c == '[') ++depth;
    if (c == ']' && --depth == 0) {
      CParsedLink link;
      link.cardIndex = CardIndex(digits);
      link.start = wordsStart;
      // Words longer than the limit stay in the output, but only their first 255 bytes form the
      // link.
      link.length = std::min(output.size() - wordsStart, kMaxLinkBytes);
      link.dim = dim;
      links.push_back(link);
      inLink = inWords = false;
      continue;
    }
    output.push_back(c);
  }
  // A link still open at the end is dropped without error, and any words already copied remain
  // plain text.
  return true;
}

CLinkTextItem::CLinkTextItem() : CItem(kItemLinkText) {}

CLinkTextItem::~CLinkTextItem() {
  ReleaseSurface();
  FreeLinks();
}

void CLinkTextItem::ReleaseSurface() {
  // The surface is freed only if BuildTextLink created it, so calling this twice is harmless.
  if (m_surfaceMade) m_privateSurface.Free();
  m_surfaceMade = false;
}

void CLinkTextItem::Release() {
  ReleaseSurface();
  FreeLinks();
  CItem::Release();
}

void CLinkTextItem::PreRefresh() {
  // The surface is dropped before the refresh; Refresh recreates it through BuildTextLink.
  ReleaseSurface();
  m_textItem.PreRefresh();
  CItem::PreRefresh();
}

void CLinkTextItem::Refresh() {
  BuildTextLink(m_sourceText.c_str(), m_horizontalAlignment, m_verticalAlignment);
  CItem::Refresh();
}

bool CLinkTextItem::Create(const char* name, const char* text, uint8_t font, float x, float y, float width,
                           float height) {
  // Starts from a released item, so Create can be called again on the same item.
  Release();
  if (!Init(name, x, y, width, height)) return false;
  m_font = font;
  return BuildTextLink(text, 3, 0);
}

bool CLinkTextItem::SetText(const char* text, int32_t horizontalAlignment, int32_t verticalAlignment) {
  // Because the links are freed first, BuildTextLink finds no selected box and no selection
  // carries over, unlike SetTextAutoHeight.
  FreeLinks();
  return BuildTextLink(text, horizontalAlignment, verticalAlignment);
}

bool CLinkTextItem::SetTextAutoHeight(const char* text) {
  const bool built = BuildTextLink(text, 3, 0);
  // A height of -1 means the item takes the text's pixel height as a fraction of the screen
  // height. A zero screen height gives 0.
  if (m_height == -1.0f) {
    const int32_t sh = LinkScreenHeight();
    CItem::SetSize(m_width, sh ? float(m_textHeight) / float(sh) : 0.0f);
  }
  return built;
}

void CLinkTextItem::SetColors(const CColor32* selected, const CColor32* normal, const CColor32* hover, CColor32 dim) {
  if (selected) m_selectedColour = *selected;
  if (normal) m_normalColour = *normal;
  if (hover) m_hoverColour = *hover;
  m_dimColour = dim;
}

CColor32 CLinkTextItem::GetStateColour(int32_t state) const {
  switch (state) {
    case kLinkHovered: return m_hoverColour;
    case kLinkSelected: return m_selectedColour;
    case kLinkDim: return m_dimColour;
    default: return m_normalColour;
  }
}

void CLinkTextItem::SetLevel(float level) {
  // The level is a percentage of the hidden height. For example, with a 500 px text in a 200 px
  // item, 300 px are hidden and level 50 gives an offset of 150. Nothing hidden gives offset 0.
  const int32_t hidden = m_textHeight - ToPixels(m_height, LinkScreenHeight());
  m_scrollLevel = level;
  m_scrollOffset = hidden > 0 ? std::clamp(CItem::ClampPixels(double(level) * hidden * 0.01), 0, hidden) : 0;
}

bool CLinkTextItem::BuildTextLink(const char* text, int32_t horizontalAlignment, int32_t verticalAlignment) {
  // The text may be our own kept copy (Refresh): copy it before replacing.
  const std::string source = text ? text : "";
  CFontManager* fonts = GetUiHost()->GetFontManager();
  // The code page comes from the font manager's current character set, or 0 without a font
  // manager.
  const int32_t codePage = fonts ? TextCodePage(uint32_t(fonts->GetTextManager().font.charSet)) : 0;

  std::string output;
  std::vector<CParsedLink> parsed;
  try {
    if (!ParseLinkText(source.c_str(), codePage, output, parsed)) return false;
  } catch (const std::bad_alloc&) {
    LogMessage("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur allocation buffer texte !");
    return false;
  }

  // 1. What Refresh builds again, and the selection to keep.
  m_sourceText = source;
  m_horizontalAlignment = horizontalAlignment;
  m_verticalAlignment = verticalAlignment;
  // This is a box index from the previous build, so step 7 reselects whichever box lands at the
  // same index in the new layout.
  int32_t selected = -1;
  if (m_rememberSelection) {
    for (size_t i = 0; i < m_links.size(); ++i)
      if (m_links[i].state == kLinkSelected) {
        selected = int32_t(i);
        break;
      }
  }

  // 2. The text's height in the item's width, at least the item's height.
  const int32_t sw = LinkScreenWidth(), sh = LinkScreenHeight();
  const int32_t pixelWidth = ToPixels(m_width, sw);
  Halvane::CSurface* work = GetUiHost()->GetWorkSurface();
  int32_t textHeight = 0;
  if (fonts) {
    // Reset so the height covers the whole text rather than a line range left by an earlier
    // caller.
    fonts->firstLine = 0;
    fonts->zoneList = nullptr;
    textHeight = fonts->GetTextHeight(pixelWidth, work, output.c_str(), m_font, horizontalAlignment,
                                      verticalAlignment, false, nullptr);
  }
  // With a height of -1 this is negative, so the text height alone decides.
  const int32_t itemHeight = CItem::ClampPixels(double(sh) * m_height);
  m_textHeight = std::max(textHeight, itemHeight);

  // 3. The text item that draws one link at a time.
  if (!m_textItem.Create("Txt", output.c_str(), m_font, &m_selectedColour, 0.0f, 0.0f, horizontalAlignment,
                         verticalAlignment, m_width, sh ? float(m_textHeight) / float(sh) : 0.0f)) {
    LogMessage("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur objet texte !");
    return false;
  }

  // 4. The width on whole pixels; the private surface. It never holds more
  // than the screen can show of the text, whatever size the script gave.
  CItem::SetSize(sw ? float(pixelWidth) / float(sw) : 0.0f, m_height);
  ReleaseSurface();
  try {
    const CPixelFormat format = work ? work->format : CPixelFormat(CPixelFormat::X8R8G8B8);
    // The private surface is clamped to between 1 pixel and the screen. For example, a 2000 px
    // width on a 1280 px screen gives 1280, and 0 gives 1.
    const int32_t surfaceWidth = std::clamp(pixelWidth, 1, std::max(sw, 1));
    const int32_t surfaceHeight = std::clamp(m_textHeight, 1, std::max(sh, 1));
    m_privateSurface.Create(surfaceWidth, surfaceHeight, format);
  } catch (const std::bad_alloc&) {
    m_privateSurface.Free();
  }
  if (!m_privateSurface.data) {
    LogMessage("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur surface !");
    return false;
  }
  m_surfaceMade = true;
  FillSurface(m_privateSurface, 0);
  m_textItem.SetTargetSurface(&m_privateSurface);

  // 5. The boxes of the links.
  std::vector<CLinkRecord> records(parsed.size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    records[i].value = parsed[i].cardIndex;
    records[i].source = output.c_str() + parsed[i].start;
    records[i].length = uint8_t(parsed[i].length);
  }
  const int32_t box[4] = {0, 0, pixelWidth, m_textHeight};
  // Until here the old links survive earlier failures; from here on a failure leaves the item with
  // none.
  FreeLinks();
  if (!fonts || !fonts->LayoutLinks(box, work, output.c_str(), records, m_font, horizontalAlignment,
                                    verticalAlignment, false))
    return false;

  // 6. One entry per box. A box belongs to the link whose words hold its
  // first character, which tells its dim flag.
  try {
    m_links.reserve(records.size());
    size_t owner = 0;
    for (const CLinkRecord& record : records) {
      const size_t start = record.source ? size_t(record.source - output.c_str()) : 0;
      while (owner + 1 < parsed.size() && start >= parsed[owner].start + parsed[owner].length) ++owner;
      const bool dim = owner < parsed.size() && parsed[owner].dim;
      CTextLink link;
      link.text = record.text;
      link.cardIndex = record.value;
      link.left = record.rect.left;
      link.top = record.rect.top;
      link.right = record.rect.right;
      link.bottom = record.rect.bottom;
      link.state = link.defaultState = dim ? kLinkDim : kLinkNormal;
      m_links.push_back(std::move(link));
    }
  } catch (const std::bad_alloc&) {
    FreeLinks();
    LogMessage("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur allocation tableau de link !");
    return false;
  }

  // 7. The remembered selection, with the other boxes of its link.
  if (m_rememberSelection && selected >= 0 && selected < int32_t(m_links.size())) {
    // Neighbouring boxes that share the card index are treated as the same link and selected with
    // it.
    const int32_t card = m_links[size_t(selected)].cardIndex;
    m_links[size_t(selected)].state = kLinkSelected;
    for (int32_t j = selected - 1; j >= 0 && m_links[size_t(j)].cardIndex == card; --j)
      m_links[size_t(j)].state = kLinkSelected;
    for (size_t j = size_t(selected) + 1; j < m_links.size() && m_links[j].cardIndex == card; ++j)
      m_links[j].state = kLinkSelected;
  }
  return true;
}

int32_t CLinkTextItem::Update(int32_t ms) {
  const int32_t previous = CItem::Update(ms);
  CWorldHost* host = GetWorldHost();
  if (!host->IsCursorShown() || !m_visible || !m_enabled) return previous;
  const int32_t sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  if (!sw || !sh) return previous;
  int32_t mouseX = 0, mouseY = 0;
  host->GetMousePosition(mouseX, mouseY);
  // The mouse is converted to item pixels, and y is also moved into text coordinates. For example,
  // with a screen 800 high, the item at 0.25, the mouse at 300 and an offset of 40: 300 - 200 =
  // 100, plus 40 gives 140.
  const int32_t mx = CItem::ClampPixels(double(sw) * (double(mouseX) / sw - m_x) + 0.5);
  const int32_t my =
      CItem::ClampPixels(double(CItem::ClampPixels(double(sh) * (double(mouseY) / sh - m_y) + 0.5)) + m_scrollOffset);

  bool due = false;
  int32_t dueCard = 0;
  const size_t count = m_links.size();
  for (size_t i = 0; i < count; ++i) {
    CTextLink& link = m_links[i];
    // Boxes whose top is above the scroll offset can be neither hovered nor clicked.
    const bool shown = link.top >= m_scrollOffset;
    const bool inside = shown && link.left <= mx && mx <= link.right && link.top <= my && my <= link.bottom;
    if (!inside) {
      // Boxes away from the mouse return to their default state, unless they hold a remembered
      // selection.
      if (!(m_rememberSelection && link.state == kLinkSelected)) link.state = link.defaultState;
      continue;
    }
    const bool press = host->IsButtonDown(0, false) && !host->IsButtonDown(0, true);
    if (press) {
      // With a remembered selection, clicking another link first resets every box, so only one
      // link stays selected.
      if (m_rememberSelection && link.state != kLinkSelected)
        for (CTextLink& other : m_links) other.state = other.defaultState;
      link.state = kLinkSelected;
      GetUiHost()->ConsumeClick();
      due = true;
      dueCard = link.cardIndex;
    } else if (link.state != kLinkSelected) {
      link.state = kLinkHovered;
    }
    // The other boxes of the same link share the state.
    for (size_t j = i; j-- > 0 && m_links[j].cardIndex == link.cardIndex;) m_links[j].state = link.state;
    size_t next = i + 1;
    for (; next < count && m_links[next].cardIndex == link.cardIndex; ++next) m_links[next].state = link.state;
    i = next - 1;
  }
  // The notification is posted once, after the loop, with the card of the last box clicked.
  if (due) PostNotify("Goto", m_userData, dueCard);
  return previous;
}

void CLinkTextItem::OnPaint() {
  if (!m_visible) return;
  const int32_t sw = LinkScreenWidth(), sh = LinkScreenHeight();
  if (!sw || !sh) return;
  Halvane::CSurface* work = GetUiHost()->GetWorkSurface();
  if (!work) return;
  const int32_t x = CItem::ClampPixels(double(sw) * m_x), y = CItem::ClampPixels(double(sh) * m_y);
  for (const CTextLink& link : m_links) {
    // States outside the known range are not painted.
    if (link.state < kLinkNormal || link.state > kLinkDim) continue;
    if (link.top < m_scrollOffset) continue;  // scrolled above the item
    const int32_t top = link.top - m_scrollOffset, bottom = link.bottom - m_scrollOffset;
    // Scratch: only the box's own pixels are painted and read.
    FillSurfaceRect(*work, CRectangle(0, bottom - top - 1, link.right - link.left - 1, 0), 0);
    // The text item is reset for every box, so after painting it keeps the last box's settings.
    m_textItem.SetTargetSurface(work);
    m_textItem.colour = GetStateColour(link.state);
    m_textItem.SetText(link.text.c_str());
    m_textItem.horizontalAlignment = 4;
    m_textItem.verticalAlignment = 0;
    // The box's offset is added to the item's pixel position, then converted back to screen
    // fractions.
    m_textItem.SetPosition(float(int64_t(link.left) + x) / float(sw), float(int64_t(top) + y) / float(sh));
    m_textItem.SetSize(float(link.right - link.left) / float(sw), float(bottom - top) / float(sh));
    m_textItem.OnPaint();
  }
}
