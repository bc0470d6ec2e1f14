// CLinkTextItem: a list of clickable links laid out like a text. Its text
// marks each link with "@" (or "_" for a dim link), a card index in decimal
// and the link's words in brackets: "@12[The harbour]". The item lays the
// text out, keeps one entry per line box of a link, colours each entry by
// its state (normal, hovered, selected, dim) and, when the player clicks a
// link, notifies its script with "Goto" and the link's card index. Only
// the links are drawn; the ordinary text between them only takes its place
// in the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/color.h"
#include "engine/render/surface.h"
#include "engine/ui/text_item.h"
#include "engine/world/item.h"

// Entry states.
enum : int32_t {
  kLinkNormal = 1,
  kLinkHovered = 2,
  kLinkSelected = 3,
  kLinkDim = 4,
};

// One line box of a link; the box is in pixels relative to the item's
// top-left corner, right and bottom one past it.
struct CTextLink {
  std::string text;
  int32_t cardIndex = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t state = kLinkNormal;
  int32_t defaultState = kLinkNormal;
};

// One link found in a link text: its card index, where its words lie in
// the text left once the markup is taken out, and whether it is dim.
struct CParsedLink {
  int32_t cardIndex = 0;
  size_t start = 0;
  size_t length = 0;
  bool dim = false;
};

// Takes the link markup out of a text. False (with the error logged) when a
// card index has more than 15 digits. Double-byte characters of the code
// page are copied whole.
bool ParseLinkText(const char* text, int32_t codePage, std::string& output, std::vector<CParsedLink>& links);

class CLinkTextItem : public CItem {
 public:
  CLinkTextItem();
  ~CLinkTextItem() override;

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void PreRefresh() override;
  void Refresh() override;

  // Fractions of the screen.
  virtual bool Create(const char* name, const char* text, uint8_t font, float x, float y, float width, float height);
  virtual bool BuildTextLink(const char* text, int32_t horizontalAlignment, int32_t verticalAlignment);

  // Frees the entries, then builds.
  bool SetText(const char* text, int32_t horizontalAlignment, int32_t verticalAlignment);
  // Builds justified from the top; a height of exactly -1 becomes the text's.
  bool SetTextAutoHeight(const char* text);
  // A null pointer keeps that colour.
  void SetColors(const CColor32* selected, const CColor32* normal, const CColor32* hover, CColor32 dim);
  void SetMemoSelection(bool on) { m_rememberSelection = on; }
  bool GetMemoSelection() const { return m_rememberSelection; }

  // The scroll position: a level in percent of the part of the text that
  // does not fit, and the same as a whole number of pixels. Drawing and the
  // hit test move the links up by the offset; links scrolled above the
  // item's top are neither drawn nor hit.
  void SetLevel(float level);
  void SetLevel(float level, int32_t offset) {
    m_scrollLevel = level;
    m_scrollOffset = offset;
  }
  float GetLevel() const { return m_scrollLevel; }
  int32_t GetScrollOffset() const { return m_scrollOffset; }

  const std::vector<CTextLink>& GetLinks() const { return m_links; }
  int32_t GetLinkCount() const { return int32_t(m_links.size()); }
  int32_t GetTextHeight() const { return m_textHeight; }
  uint8_t GetFont() const { return m_font; }
  CTxtItem& GetTextItem() { return m_textItem; }
  const std::string& GetSourceText() const { return m_sourceText; }
  bool HasSurface() const { return m_surfaceMade; }
  CColor32 GetStateColour(int32_t state) const;

 private:
  void ReleaseSurface();
  void FreeLinks() { m_links.clear(); }

  std::vector<CTextLink> m_links;
  CBufferSurface m_privateSurface;
  CColor32 m_selectedColour{0xFFFFFFFF};
  CColor32 m_normalColour{0xFF00FF00};
  CColor32 m_dimColour{0xFF008000};
  CColor32 m_hoverColour{0xFF63CCDF};
  uint8_t m_font = 0;
  int32_t m_textHeight = 0;
  float m_scrollLevel = 0.0f;
  int32_t m_scrollOffset = 0;
  CTxtItem m_textItem;
  bool m_surfaceMade = false;
  bool m_rememberSelection = false;
  std::string m_sourceText;
  int32_t m_horizontalAlignment = 3;
  int32_t m_verticalAlignment = 0;
};
