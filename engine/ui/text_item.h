// CTxtItem: the item that shows a text in one of the core's fonts at a
// place of the screen. It keeps the text, its font, colour and alignments,
// optionally paints a background box and a shadow, and draws through the
// font manager. Its size can be given or taken from the text. It can lay
// its text out into a list of line boxes and then be drawn from any of
// those lines on, which is how owners scroll long texts.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/color.h"
#include "engine/ui/font_manager.h"
#include "engine/world/item.h"

class CTxtItem : public CItem {
 public:
  CTxtItem();
  ~CTxtItem() override;

  void Release() override;
  void OnPaint() override;

  // x, y, width and height are screen fractions; a width or height below 0
  // is taken from the text.
  virtual bool Create(const char* name, const char* text, uint8_t font, const CColor32* colour, float x, float y,
                      int32_t horizontalAlignment, int32_t verticalAlignment, float width, float height);

  // Copies the text (a single space for a null or empty one).
  bool SetText(const char* text);
  // Points at the caller's text, which must outlive its use here.
  bool SetTextNoCopy(const char* text);
  const char* GetText() const { return m_text; }
  bool OwnsText() const { return m_ownsText; }

  // Measures the text from the item's position and takes its size.
  void ReCalcLayout(bool surfaceLocked);
  // The text's height for the item's width: stored as the height and
  // returned in pixels.
  int32_t FitHeight(bool surfaceLocked);
  CRectangle GetTextBounds();
  // One zone per line of the text at the item's width; answers the count.
  int32_t BuildLinkZones();

  CLinkZoneList& GetLinkZones() { return m_linkZones; }
  CFontManager* GetFontManager() const { return m_fontManager; }

  // Owners read and write these directly.
  uint8_t font = 0;
  CColor32 colour{0};
  int32_t horizontalAlignment = 0;
  int32_t verticalAlignment = 0;
  bool background = false;
  CColor32 backgroundColour{0};
  bool shadow = false;
  CColor32 shadowColour{0xFF000000};
  // The zone from which drawing and measuring start; 0 = the whole text.
  int32_t firstLine = 0;
  // Lines found by the last BuildLinkZones.
  int32_t lineCount = -1;
  int32_t shadowOffsetX = 1;
  int32_t shadowOffsetY = 0;

 private:
  void FreeText();
  // Sets the font manager's first line and zone list to this item's.
  void PrepareLayout();
  int32_t PixelX() const;
  int32_t PixelY() const;
  int32_t PixelWidth() const;
  int32_t PixelHeight() const;

  CFontManager* m_fontManager = nullptr;
  const char* m_text = nullptr;
  std::string m_ownedText;
  bool m_ownsText = false;
  CLinkZoneList m_linkZones;
};

// The text of a hint: the text in the font and colour, its size taken from
// the text, its background on in the background colour. Null on failure.
CItem* NewHintTextItem(const char* text, uint8_t font, uint32_t colour, uint32_t background);
