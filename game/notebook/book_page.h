// CBookPage: the abstract page of a notebook book. A page is enabled when
// it is available in its book and shown while its spread is on screen; its
// windows exist only while shown (built by Show(true), destroyed by
// Show(false)). It keeps a small ordered map of named integers, its private
// state, saved with the book. The helpers place the pictures and texts that
// pages are made of; rectangles given in pixels are positions on the
// 1024 x 768 reference screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/render/color.h"
#include "platform/win32/msvcrt_stdio.h"

class CWidget;
class CWidgetContainer;
class CSprItem;

// The mouse events that the workshop passes to the pages.
enum : int32_t {
  kPageDrop = 0,
  kPageEnter = 1,
  kPageLeave = 2,
  kPageClic = 3,
  kPageRelease = 4,
};

// The books whose pages share the standard page pattern.
enum class CNotebookKind : int32_t { kJournal, kRecipes, kCharacters, kMap };

// The text colour of the pages: red, green and blue 10, alpha 0.
inline constexpr CColor32 kPageTextColour{10, 10, 10, 0};

class CBookPage {
 public:
  // A stored variable name is at most this long.
  static constexpr uint32_t kMaxVarName = 255;
  // The two page rectangles in reference pixels: x, y, width, height.
  static constexpr float kLeftRect[4] = {199.0f, 34.0f, 380.0f, 530.0f};
  static constexpr float kRightRect[4] = {576.0f, 28.0f, 389.0f, 532.0f};
  // The whole spread, for the pages that cover both sides (the map).
  static constexpr float kSpreadRect[4] = {199.0f, 34.0f, 766.0f, 530.0f};

  explicit CBookPage(int32_t wholeSpread);
  // Destroys the content, if any, and clears the variables.
  virtual ~CBookPage();
  CBookPage(const CBookPage&) = delete;
  CBookPage& operator=(const CBookPage&) = delete;

  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
  virtual bool IsEnabled() const { return m_enabled; }
  // The base stores the flag; pages build or destroy their windows.
  virtual CWidgetContainer* Show(bool show);
  virtual bool IsShown() const { return m_shown; }
  // Show(false), SetEnabled(false), then every variable goes.
  virtual void Reset();
  virtual CWidgetContainer* GetWindow() { return m_window; }
  virtual void Update(int32_t /*value*/) {}
  virtual void Draw() {}
  virtual void OnEvent(CWidget* /*widget*/, int32_t /*kind*/, int32_t /*arg*/) {}
  virtual int32_t OnCommand(const char* /*name*/, int32_t /*arg*/) { return 0; }
  // 0 for a missing variable, which is not created.
  virtual int32_t GetVar(const std::string& name) const;
  virtual void SetVar(const std::string& name, int32_t value);
  // The variable record: int32 count, then per variable in name order an
  // int32 length, the name's bytes and an int32 value.
  virtual bool Save(win32::FILE* file);
  // Reads the record back over the present variables. A record cut short
  // or a name longer than kMaxVarName stops the read with a log line and
  // answers false.
  virtual bool Load(win32::FILE* file);
  // Fills the page widget; called by Show(true) and again when the game's
  // state changes what the page shows.
  virtual void BuildContent() = 0;
  // Destroys the page widget with its whole tree; the built flag clears.
  virtual void DestroyContent();

  bool IsWholeSpread() const { return m_wholeSpread != 0; }
  const std::map<std::string, int32_t>& GetVars() const { return m_vars; }
  bool IsContentBuilt() const { return m_built; }

  // ---- Content helpers ------------------------------------------------------
  // A sprite item in a window placed over the union of its frames.
  static CWidget* AddPictureWidget(CWidgetContainer* container, const char* itemName, const char* file,
                                   const char* widgetName, bool enabled, int32_t period);
  // A picture (disabled) and a text window "WText_<name>" inside its bounds
  // shrunk by the margins (top, right, bottom, left).
  static void AddPictureWithText(CWidgetContainer* container, const char* itemName, const char* file,
                                 const char* name, const char* text, CColor32 colour, int32_t font,
                                 int32_t horizontal, int32_t vertical, float top, float right, float bottom,
                                 float left);
  static void AddPictureWithText(CWidgetContainer* container, const char* itemName, const char* file,
                                 const char* name, int32_t textId, CColor32 colour, int32_t font, int32_t horizontal,
                                 int32_t vertical, float top, float right, float bottom, float left);
  // A disabled text window; a width or height of -1 takes the text's size.
  static CWidget* AddTextWidget(CWidgetContainer* container, float x, float y, float width, float height,
                                const char* text, CColor32 colour, int32_t font, const char* name,
                                int32_t horizontal, int32_t vertical);
  static CWidget* AddTextWidget(CWidgetContainer* container, float x, float y, float width, float height,
                                int32_t textId, CColor32 colour, int32_t font, const char* name, int32_t horizontal,
                                int32_t vertical);
  // A window holding a text item with its own name, at a pixel rectangle
  // (-1 sides take the text's size), with the item placement given and
  // the item following the window; disabled.
  static CWidget* AddNamedText(CWidgetContainer* container, const char* windowName, const char* itemName,
                               const float pixels[4], const char* text, CColor32 colour, int32_t font,
                               int32_t horizontal, int32_t vertical, int32_t placement);
  // Paragraphs stacked in a block: byte 15 and (font + 1) start a paragraph
  // in that font, byte 14 and 1 make the next paragraph active (enabled).
  // Paragraph k is the window "<name>_<k>".
  static CWidgetContainer* AddTextBlock(CWidgetContainer* container, float x, float y, float width, float height,
                                        const char* name, const char* text, CColor32 colour, int32_t font);
  // A picture carrying paragraphs (byte 15 only) inside its bounds shrunk
  // by the margins.
  static CWidgetContainer* AddJournalText(CWidgetContainer* container, const char* itemName, const char* file,
                                          const char* name, const char* text, CColor32 colour, int32_t font,
                                          float top, float right, float bottom, float left);
  // The union of the item's frames in pixels {x, y, width, height};
  // {-1, -1, 0, 0} without frames.
  static void GetSpriteBounds(CSprItem* item, float bounds[4]);
  // Converts a pixel rectangle into fractions of the container; a width or
  // height of exactly -1 stays -1.
  static void ToFractions(const CWidgetContainer* container, const float pixels[4], float out[4]);
  // Selects the frame when the sprite has more frames than that.
  static void SetFrame(CWidget* window, int32_t frame);
  // The sprite item of a window (null for another kind of item).
  static CSprItem* SpriteOf(CWidget* window);

 protected:
  // The page pattern: stores the flag; false destroys the content; true
  // builds the background and the page widget when there is none, then
  // calls BuildContent. The rectangle is the left one for odd numbers.
  CWidgetContainer* ShowPage(bool show, CNotebookKind kind, int32_t number);
  // Called by ShowPage once the page widget is made, before BuildContent:
  // the part of a page that is built with its widget.
  virtual void OnPageWidgetMade() {}
  // The first two steps of the pages' BuildContent: Show(true) when there
  // is no page widget yet; true when there is nothing more to build: the
  // content is built already, or the page has no widget any more (a script
  // run while Show(true) built it hid the page again).
  bool EnsureShown();
  // The two steps of the page pattern that make the widget: background
  // and page widget; the number decides the side.
  void MakePageWidget(CNotebookKind kind, int32_t number);

  CWidgetContainer* m_window = nullptr;  // the page widget, owned
  bool m_built = false;                  // the content-built flag

 private:
  int32_t m_wholeSpread;
  bool m_enabled = false;
  bool m_shown = false;
  std::map<std::string, int32_t> m_vars;
};
