// One element of a media viewer page: the stored description of a widget
// (kind, position, name, texts, files, sizes, colours, flags) that the
// viewer's commands fill. Each time its page is shown the element builds a
// fresh item of its kind and a widget holding it; the element owns the
// widget and the widget owns the item.
//
// Pictures and a few sprite operations come through CMediaViewerItems, the
// small set of services the viewer needs of the picture and sprite items;
// sprites themselves are made by the interface host's sprite part maker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CItem;
class CWidget;
class CMediaViewerInterface;

// What the media viewer needs of picture and sprite items beyond the sprite
// part maker. Until one is installed pictures cannot be made (a log line
// tells so) and the sprite queries use the item's own rectangle.
class CMediaViewerItems {
 public:
  virtual ~CMediaViewerItems();

  // A picture at its natural size at (x, y) in screen fractions, drawn on
  // the core's item layer; null when the file cannot be shown.
  virtual CItem* NewPicture(const char* name, const char* file, float x, float y) = 0;
  // The current frame's zone in screen pixels {x, y, width, height}.
  virtual bool GetSpriteZone(CItem* sprite, int32_t zone[4]) = 0;
  virtual void SetSpriteLoop(CItem* sprite, bool loop) = 0;
  virtual bool IsSpriteAnimating(CItem* sprite) = 0;
  // The next update starts the frame period anew.
  virtual void RearmSpriteCountdown(CItem* sprite) = 0;
};

// The installed services (not owned); the engine's own items when none is.
CMediaViewerItems* GetMediaViewerItems();
void SetMediaViewerItems(CMediaViewerItems* items);

// Element kinds.
enum : int32_t {
  kMediaText = 0,
  kMediaScoreText = 1,
  kMediaTextInput = 2,
  kMediaPicture = 3,
  kMediaSprite = 4,
  kMediaButton = 5,
  kMediaSlider = 6,
  kMediaList = 7,
  kMediaSaveSlot = 8,
  kMediaTextListBox = 9,
};

class CMediaViewerElement {
 public:
  CMediaViewerElement(int32_t kind, const char* name, int32_t index, int32_t x, int32_t y, int32_t hintId);
  virtual ~CMediaViewerElement();
  CMediaViewerElement(const CMediaViewerElement&) = delete;
  CMediaViewerElement& operator=(const CMediaViewerElement&) = delete;

  // Builds the widget anew (an old one is deleted first); null when the
  // kind is unknown or the item cannot be made at all.
  CWidget* CreateWidget(int32_t scriptHandle, CMediaViewerInterface* owner);
  void DestroyWidget();
  // Hands the widget over to the caller; the element keeps none.
  CWidget* ReleaseWidget();
  CWidget* GetWidget() const { return widget; }

  // The text a text or score-text element shows, composed from its ids.
  std::string ComposeText() const;
  // Leaves a sprite item still on the element's first frame.
  void StopSpriteOnFrame(CItem* sprite) const;

  // A picture at its natural size at the top left of the screen. When it
  // cannot be made: null, or with `placeholder` an empty item of that name
  // (elements keep their widget whatever the file).
  static CItem* NewPictureItem(const char* name, const char* file, bool placeholder);
  // A sprite at the top left with the screen as reference size; an empty
  // item of that name when it cannot be made.
  static CItem* NewSpriteItem(const char* name, const char* file, int32_t period, bool fit);

  // Whether the item came from the sprite part maker.
  static bool IsSpritePart(CItem* item);

  // The smallest rectangle in screen pixels holding every frame of the
  // sprite; the sprite is left on frame 0.
  static void GetFramesRect(CItem* sprite, int32_t rect[4]);

  int32_t kind;
  int32_t x, y;
  int32_t hintId;
  std::string name;
  bool notify = true;
  bool visible = true;
  int32_t buttonType = 0;
  int32_t textId = -1;
  int32_t textId2 = -1;  // the score of a score text
  int32_t textId3 = -1;
  std::string literalText;
  int32_t width = -1, height = -1;
  uint32_t font = 0;
  uint32_t colour = 0xff000000u;
  int32_t alignment = 4;
  std::string file;
  int32_t framePeriod = -1;
  int32_t frame = 0;
  int32_t sliderValue = -1;
  int32_t sliderLength = -1;
  uint32_t activeColour = 0xffffff00u, inactiveColour = 0xfffa0000u, disabledColour = 0xff969696u,
           focusColour = 0xffffffffu;
  int32_t listBarX = -1, listBarY = -1, listBarW = -1, listBarH = -1;
  std::string listUp, listThumb, listDown;
  int32_t lineHeight = 30;
  std::string boxUp, boxThumb, boxDown;
  int32_t entryLimit = -1;
  int32_t index;

 private:
  CItem* CreateItem(int32_t scriptHandle, CMediaViewerInterface* owner, float rect[4], bool& autoPlace);

  CWidget* widget = nullptr;  // owned
};

// The Enter callback of text-entry elements: hands the item and its text
// to the interface that displayed a page last.
void MediaViewerReturnCallback(CItem* item, const char* text);
