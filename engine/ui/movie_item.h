// CMovieItem: the item of kind "Video" that shows an HNM movie full screen.
// Each new picture of the movie goes at its own pixel size into a
// screen-size texture whose borders are filled with a colour; the texture is
// drawn over the whole screen, the movie's subtitles are shown in a text
// item, and the item's state tells its owner when the movie has ended. The
// core's video command and the gallery screen make one at run time; scene
// files never name it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/dd_surface.h"
#include "engine/world/item.h"
#include "platform/win32/win32.h"

class CHnmMovie;
class CSubtitles;
class CTxtItem;

class CMovieItem : public CItem {
 public:
  // States.
  static constexpr uint8_t kStopped = 0;
  static constexpr uint8_t kPlaying = 1;
  static constexpr uint8_t kEnded = 2;
  static constexpr uint8_t kNotCreated = 3;
  // The screen transition started when the movie ends or is stopped.
  static constexpr int32_t kEndTransition = 35;

  CMovieItem();
  ~CMovieItem() override;

  void Release() override;
  void OnPaint() override;
  // Waits for the movie's next frame: the engine's frame rate follows the
  // movie while it plays.
  int32_t Update(int32_t ms) override;

  // x and y -1 centre the movie; width and height only have to be above 0:
  // the item takes the movie's own size. False, with nothing opened, for a
  // missing window, file name or size, or a file the file manager cannot
  // find; a file that cannot be read as a movie raises
  // Halvane::CHnmMovieException.
  virtual bool Create(const char* name, HWND window, const char* file, float x, float y, float width, float height,
                      bool subtitles, bool clear);
  virtual int32_t GetState() { return m_state; }
  // The colour (32-bit ARGB) around the picture.
  virtual void SetFillColor(uint32_t colour);
  virtual bool Play();
  virtual bool Stop();

  // Reads a subtitle file into the list given (not owned) or into a list of
  // the item's; the texts go to the text item given or to the core's
  // "SubTitle" item. A file that cannot be read leaves the list empty.
  bool LoadSubtitles(const char* file, int32_t unused, CSubtitles* list, CTxtItem* text);
  void ReleaseSubtitles();
  void SetSubtitleBaseTime(float base) { m_subtitleBaseTime = base; }
  float GetSubtitleBaseTime() const { return m_subtitleBaseTime; }

  CHnmMovie* GetMovie() const { return m_movie.get(); }
  CSubtitles* GetSubtitles() const { return m_subtitles; }
  CTxtItem* GetSubtitleItem() const { return m_subtitleItem; }
  const char* GetFileName() const { return m_fileName; }
  Halvane::CDirectDrawSurface* GetTextureSurface() const { return m_texture.get(); }
  // The picture's place on the screen, in pixels, edges included.
  CRectangle GetPictureRect() const;

 private:
  // Blanks and paints the subtitle and starts the end transition.
  void EndOnScreen();
  void DrawTexture();

  std::unique_ptr<CHnmMovie> m_movie;
  CSubtitles* m_subtitles = nullptr;
  bool m_ownsSubtitles = false;
  // The text item given, or the core's subtitle item, which the game's core
  // may delete before the movie: watched.
  CWatch<CTxtItem> m_subtitleItem;
  char m_fileName[260] = {};
  HWND m_window = nullptr;
  uint8_t m_state = kNotCreated;
  uint8_t m_subtitlesEnabled = 0;
  uint8_t m_clear = 1;
  float m_subtitleBaseTime = 100.0f;
  std::unique_ptr<Halvane::CDirectDrawSurface> m_texture;
};
