/*
 * Implements the text item. It keeps either its own copy of the text or a pointer to the caller's
 * text, and every measure or paint goes through the UI host's font manager after PrepareLayout has
 * pointed that manager's first line and zone list at this item's. Create measures the text once at
 * the given place and fills in any missing width or height before the base Init runs. ReCalcLayout
 * and FitHeight later resize the item from fresh measurements. Positions and sizes are kept as
 * screen fractions and turned into pixels against the world host's screen size each time they are
 * used.
 */
#include "engine/ui/text_item.h"

#include <new>

#include "engine/base/log.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

int32_t ScreenWidth() { return GetWorldHost()->GetScreenWidth(); }
int32_t ScreenHeight() { return GetWorldHost()->GetScreenHeight(); }
// A zero size gives 0 rather than a division by zero. For example, 320 pixels of a 1280-pixel
// screen give 0.25.
float Fraction(int32_t pixels, int32_t size) { return size ? float(pixels) / float(size) : 0.0f; }

}  // namespace

CTxtItem::CTxtItem() : CItem(kItemText) {}

CTxtItem::~CTxtItem() {
  FreeText();
  // The core's font manager must not keep pointing at a list that is going
  // away. The live manager is asked for: the one this item took may be gone.
  if (CFontManager* fonts = GetUiHost()->GetFontManager(); fonts && fonts->zoneList == &m_linkZones) {
    fonts->zoneList = nullptr;
    fonts->firstLine = 0;
  }
  m_linkZones.Clear();
}

int32_t CTxtItem::PixelX() const { return ToPixels(m_x, ScreenWidth()); }
int32_t CTxtItem::PixelY() const { return ToPixels(m_y, ScreenHeight()); }
int32_t CTxtItem::PixelWidth() const { return ToPixels(m_width, ScreenWidth()); }
int32_t CTxtItem::PixelHeight() const { return ToPixels(m_height, ScreenHeight()); }

// The copy is dropped only when the item owns it, and the item is left owning nothing either way.
// After SetTextNoCopy, m_text keeps pointing at the caller's buffer until something replaces it.
void CTxtItem::FreeText() {
  if (m_ownsText) {
    m_ownedText.clear();
    m_ownedText.shrink_to_fit();
    m_text = nullptr;
  }
  m_ownsText = false;
}

bool CTxtItem::SetText(const char* text) {
  FreeText();
  // Cleared before the copy, so a failed allocation returns false with no pointer into the
  // released old string.
  m_text = nullptr;
  try {
    // A null or empty text becomes a single space, so the font manager always has a character to
    // measure. OnPaint treats a leading space as having no background.
    m_ownedText = text && *text ? text : " ";
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The pointer is taken only after the assignment, because assigning can reallocate the string.
  m_text = m_ownedText.c_str();
  m_ownsText = true;
  return true;
}

bool CTxtItem::SetTextNoCopy(const char* text) {
  // The item now only borrows the text. The caller's buffer must stay alive through every later
  // measure and paint.
  FreeText();
  m_text = text;
  return true;
}

void CTxtItem::PrepareLayout() {
  // The font manager is shared between items, so these two fields must be set again before each
  // measure or draw. Otherwise another item's list and first line would be used.
  m_fontManager->firstLine = firstLine;
  m_fontManager->zoneList = &m_linkZones;
}

bool CTxtItem::Create(const char* name, const char* text, uint8_t fontIndex, const CColor32* textColour, float x,
                      float y, int32_t hAlign, int32_t vAlign, float width, float height) {
  if (!text) {
    LogMessage("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !");
    return false;
  }
  m_fontManager = GetUiHost()->GetFontManager();
  if (!SetText(text)) {
    LogMessage("Erreur ( CTxtItem \\ Create ) : Erreur initialisation chaine !");
    return false;
  }
  font = fontIndex;
  if (textColour) colour = *textColour;
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  horizontalAlignment = hAlign;
  verticalAlignment = vAlign;

  const int32_t sw = ScreenWidth(), sh = ScreenHeight();
  // The box is left, top, width and height in pixels. A -1 asks MeasureText to compute that size,
  // and MeasureText writes the result back into the box.
  int32_t box[4] = {ToPixels(x, sw), ToPixels(y, sh), width > 0.0f ? ToPixels(width, sw) : -1,
                    height > 0.0f ? ToPixels(height, sh) : -1};
  bool measured = false;
  if (m_fontManager) {
    PrepareLayout();
    measured = m_fontManager->MeasureText(box, GetUiHost()->GetWorkSurface(), m_text, font, horizontalAlignment,
                                          verticalAlignment, false);
  }
  if (!measured) {
    LogMessage("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !");
    return false;
  }
  // Only negative sizes are replaced. A width of exactly 0 is measured as -1 but stays 0. If the
  // box comes back 200 wide on a 1280-pixel screen, the width becomes 0.15625.
  if (width < 0.0f) width = Fraction(box[2], sw);
  if (height < 0.0f) height = Fraction(box[3], sh);
  if (!Init(name, x, y, width, height)) {
    LogMessage("Erreur ( CTxtItem \\ Create ) : Erreur appel createur de base !");
    return false;
  }
  return true;
}

void CTxtItem::ReCalcLayout(bool surfaceLocked) {
  // Width and height are passed as -1, so the new size always comes from the text, not from the
  // item's present size.
  int32_t box[4] = {PixelX(), PixelY(), -1, -1};
  bool measured = false;
  if (m_fontManager) {
    PrepareLayout();
    measured = m_fontManager->MeasureText(box, GetUiHost()->GetWorkSurface(), m_text, font, horizontalAlignment,
                                          verticalAlignment, surfaceLocked);
  }
  if (!measured) {
    LogMessage("Erreur ( CTxtItem \\ ReCalcLayout ) : Erreur calcule dimension texte !");
    return;
  }
  CItem::SetSize(Fraction(box[2], ScreenWidth()), Fraction(box[3], ScreenHeight()));
}

int32_t CTxtItem::FitHeight(bool surfaceLocked) {
  // With no font manager the height stays 0, and the item is given zero height.
  int32_t height = 0;
  if (m_fontManager) {
    PrepareLayout();
    height = m_fontManager->GetTextHeight(PixelWidth(), GetUiHost()->GetWorkSurface(), m_text, font,
                                          horizontalAlignment, verticalAlignment, surfaceLocked, nullptr);
  }
  CItem::SetSize(m_width, Fraction(height, ScreenHeight()));
  return height;
}

// Bounds are measured on the item's own surface. A box that overlaps the surface is clipped to its
// last column and row, so a right edge of 900 on a 640-wide surface becomes 639. A box wholly
// outside is returned as measured.
CRectangle CTxtItem::GetTextBounds() {
  CRectangle bounds(0, 0, 0, 0);
  if (!m_fontManager) return bounds;
  PrepareLayout();
  m_fontManager->GetTextBounds(bounds, PixelWidth(), PixelHeight(), m_surface, m_text, font, horizontalAlignment,
                               verticalAlignment, false, nullptr);
  if (!m_surface) return bounds;
  const int32_t right = m_surface->width - 1, bottom = m_surface->height - 1;
  const bool outside = bounds.right < 0 || bounds.bottom < 0 || bounds.left > right || bounds.top > bottom;
  if (outside) return bounds;
  if (bounds.left < 0) bounds.left = 0;
  if (bounds.top < 0) bounds.top = 0;
  if (bounds.right > right) bounds.right = right;
  if (bounds.bottom > bottom) bounds.bottom = bottom;
  return bounds;
}

int32_t CTxtItem::BuildLinkZones() {
  // Clearing the manager's first line and zone list makes the measurement start at the text's
  // first line, with zones written only into the list passed in. lineCount then equals the number
  // of zones found.
  m_linkZones.Clear();
  if (!m_fontManager) {
    lineCount = 0;
    return lineCount;
  }
  m_fontManager->firstLine = 0;
  m_fontManager->zoneList = nullptr;
  m_fontManager->GetTextHeight(PixelWidth(), GetUiHost()->GetWorkSurface(), m_text, font, horizontalAlignment,
                               verticalAlignment, false, &m_linkZones);
  lineCount = m_linkZones.GetCount();
  return lineCount;
}

void CTxtItem::Release() {
  CItem::Release();
  FreeText();
}

void CTxtItem::OnPaint() {
  if (!m_visible) return;
  const int32_t x = PixelX(), y = PixelY(), width = PixelWidth(), height = PixelHeight();
  // No box is drawn for text that starts with a space, which includes the single-space placeholder
  // from SetText.
  if (m_text && m_text[0] != ' ' && background)
    GetUiHost()->DrawFilledRect(m_surface, CRectangle(y, y + height, x + width, x), backgroundColour);
  if (!m_fontManager) {
    // The manager is fetched here for an item that never went through Create.
    m_fontManager = GetUiHost()->GetFontManager();
    if (!m_fontManager) {
      LogMessage("Erreur ( CTxtItem \\ OnPaint ) : Pointeur pFontManager invalide !");
      return;
    }
  }
  PrepareLayout();
  // On the screen surface the text is painted straight at its position. On any other surface it is
  // rendered and then blitted as tiles.
  if (m_surface && m_surface == GetWorldHost()->GetScreenSurface()) {
    if (shadow) {
      m_fontManager->PaintTextAt(m_surface, m_text, font, &shadowColour, x + shadowOffsetX, y + shadowOffsetY, width,
                                 height, horizontalAlignment, verticalAlignment, false);
      // The shadow pass goes through the same manager state, so it is set again before the main
      // pass.
      PrepareLayout();
    }
    m_fontManager->PaintTextAt(m_surface, m_text, font, &colour, x, y, width, height, horizontalAlignment,
                               verticalAlignment, false);
    return;
  }
  m_fontManager->PaintText(m_surface, m_text, font, &colour, width, height, horizontalAlignment, verticalAlignment,
                           false, nullptr);
  // Only the painted pixels: a row or column past them holds no text and
  // would read as text against the background of a dark colour.
  m_fontManager->BlitTextTiles(m_surface, CRectangle(0, height - 1, width - 1, 0), x, y, &colour);
}

// The hint is created at 0,0 with both sizes at -1, so its size comes from the text. It is deleted
// and null is returned if Create fails.
CItem* NewHintTextItem(const char* text, uint8_t font, uint32_t colour, uint32_t background) {
  auto* item = new CTxtItem();
  const CColor32 textColour(colour);
  if (!item->Create("Hint", text, font, &textColour, 0.0f, 0.0f, 0, 0, -1.0f, -1.0f)) {
    delete item;
    return nullptr;
  }
  item->background = true;
  item->backgroundColour = background;
  return item;
}
