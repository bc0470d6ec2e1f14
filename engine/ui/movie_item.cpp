/*
 * Plays an HNM movie as a full-screen item. Create finds the file through the file manager, opens
 * it, sizes and places the item from the movie's pixel size, and makes a screen-size texture. Play
 * starts the movie, Update holds until its next frame, and OnPaint uploads each frame into the
 * texture at the item's pixel rectangle, draws the texture over the whole screen and shows the
 * subtitle for the movie's time. When the movie stops on its own, OnPaint blanks the subtitle,
 * starts the end transition and marks the item ended. Create releases any earlier subtitles, so
 * LoadSubtitles belongs after it, and SetSubtitleBaseTime belongs before LoadSubtitles.
 */
#include "engine/ui/movie_item.h"

#include <cmath>
#include <cstring>

#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/immediate.h"
#include "engine/render/pixel_format.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/ui/ui_host.h"
#include "engine/ui/text_item.h"
#include "engine/video/hnm_movie.h"
#include "engine/video/subtitles.h"
#include "engine/world/world_host.h"

namespace {
constexpr int32_t kAddressClamp = 2;
constexpr int32_t kFilterLinear = 2;
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kOpSelectArg1 = 1;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// The movie's sound track: the only one HNM files carry.
constexpr int32_t kSoundTrack = 1;

// Screen size in pixels, read from the world host at each call, so a changed display mode is
// picked up by the next Create, paint or rectangle.
int32_t ScreenWidth() { return GetWorldHost()->GetScreenWidth(); }
int32_t ScreenHeight() { return GetWorldHost()->GetScreenHeight(); }

// Blanks a subtitle item and paints it.
void ClearSubtitle(CTxtItem* text) {
  if (!text) return;
  text->SetText(" ");
  text->OnPaint();
}
}  // namespace

CMovieItem::CMovieItem() : CItem(kItemVideo) {}

CMovieItem::~CMovieItem() {
  Release();
  // The movie's threads drew from the generator: it starts afresh.
  win32::srand(static_cast<unsigned int>(timeGetTime()));
}

// Frees the texture's device objects before the texture itself and clears m_surface, which pointed
// into it; the movie and any owned subtitle list go too, while m_state is left as it was.
void CMovieItem::Release() {
  if (m_texture) {
    m_texture->ReleaseDeviceObjects();
    m_texture.reset();
    m_surface = nullptr;
  }
  m_movie.reset();
  ReleaseSubtitles();
}

bool CMovieItem::Create(const char* name, HWND window, const char* file, float x, float y, float width,
                        float height, bool subtitles, bool clear) {
  // The negated comparisons also reject a NaN width or height.
  if (!window || !file || !(width > 0.0f) || !(height > 0.0f)) return false;
  // Kept across the Release below, which does not touch it; OnPaint later passes it to Upload as
  // its clear flag.
  m_clear = clear ? 1 : 0;
  Release();
  // A longer name keeps its first 259 characters.
  std::strncpy(m_fileName, file, sizeof m_fileName - 1);
  m_fileName[sizeof m_fileName - 1] = '\0';
  m_window = window;

  CFileManager* files = GetWorldHost()->GetFileManager();
  char path[MAX_PATH] = {};
  if (!files || !files->GetFullPath(path, m_fileName)) return false;
  auto movie = std::make_unique<CHnmMovie>();
  movie->Open(path);  // a file that is no movie throws to the caller
  // Stored only after Open returns, so a throw leaves the item with no movie, Release having
  // dropped the old one.
  m_movie = std::move(movie);

  const int32_t sw = ScreenWidth(), sh = ScreenHeight();
  const float w = float(m_movie->GetWidth()) / float(sw);
  const float h = float(m_movie->GetHeight()) / float(sh);
  // Centring example: a 400-pixel-wide movie on an 800-pixel screen gives w 0.5 and x (1 - 0.5) /
  // 2 = 0.25.
  if (y == -1.0f) y = (1.0f - h) * 0.5f;
  if (x == -1.0f) x = (1.0f - w) * 0.5f;
  if (!CItem::Init(name, x, y, w, h)) return false;
  m_state = kStopped;
  m_subtitlesEnabled = subtitles ? 1 : 0;

  m_texture = std::make_unique<Halvane::CDirectDrawSurface>();
  // The texture has the screen's size, not the movie's; each frame is placed in it at
  // GetPictureRect.
  m_texture->Create(sw, sh, CPixelFormat(CPixelFormat::A8R8G8B8), Halvane::CDirectDrawSurface::kCreateTexture);
  // Static: the screen size is set for the movie class as a whole, not for this movie.
  CHnmMovie::SetScreenSize(sw, sh);
  m_movie->SetFillColor(kOpaqueBlack);
  m_surface = m_texture.get();
  return true;
}

void CMovieItem::SetFillColor(uint32_t colour) {
  if (m_movie) m_movie->SetFillColor(colour);
}

bool CMovieItem::LoadSubtitles(const char* file, int32_t, CSubtitles* list, CTxtItem* text) {
  ReleaseSubtitles();
  if (list) {
    m_subtitles = list;
  } else {
    m_subtitles = new CSrtSubtitles();
    m_ownsSubtitles = true;
  }
  // The cast yields null when the core's item is no CTxtItem; OnPaint then shows no subtitles.
  m_subtitleItem = text ? text : dynamic_cast<CTxtItem*>(GetWorldHost()->GetSubtitleItem());
  // The base time is passed on only here, so a later SetSubtitleBaseTime reaches only the next
  // load.
  m_subtitles->SetBaseTime(m_subtitleBaseTime);
  m_subtitles->Read(file);
  return true;
}

void CMovieItem::ReleaseSubtitles() {
  if (m_ownsSubtitles) delete m_subtitles;
  m_subtitles = nullptr;
  m_ownsSubtitles = false;
  m_subtitleItem = nullptr;
}

bool CMovieItem::Play() {
  if (!m_movie) {
    // With no movie the item reports ended at once, so an owner polling GetState sees the end.
    m_state = kEnded;
    return false;
  }
  // Replaying starts the subtitles from the top again.
  if (m_subtitles) m_subtitles->Rewind();
  m_movie->Start();
  m_state = kPlaying;
  return true;
}

bool CMovieItem::Stop() {
  if (!m_movie) {
    m_state = kEnded;
    return false;
  }
  m_movie->Stop();
  m_state = kStopped;
  EndOnScreen();
  return true;
}

void CMovieItem::EndOnScreen() {
  ClearSubtitle(m_subtitleItem);
  GetWorldHost()->StartTransition(kEndTransition);
}

int32_t CMovieItem::Update(int32_t ms) {
  CItem::Update(ms);
  // WaitFrame holds the caller until the movie's next frame; ms goes back unchanged.
  if (m_movie) m_movie->WaitFrame();
  return ms;
}

CRectangle CMovieItem::GetPictureRect() const {
  const float sw = float(ScreenWidth()), sh = float(ScreenHeight());
  // Top and left round to the nearest pixel, while bottom and right truncate and step back one,
  // giving inclusive edges: m_x 0.25 and m_width 0.5 on an 800-pixel screen give left int(200.5) =
  // 200 and right int(600) - 1 = 599.
  const int32_t top = int32_t(m_y * sh + 0.5f);
  const int32_t left = int32_t(m_x * sw + 0.5f);
  const int32_t bottom = int32_t((m_y + m_height) * sh) - 1;
  const int32_t right = int32_t((m_x + m_width) * sw) - 1;
  return CRectangle(top, bottom, right, left);
}

void CMovieItem::OnPaint() {
  if (!m_movie) return;
  if (m_movie->GetState() == CMovie::kStopped) {
    // Ended, or stopped on a picture it could not read.
    if (m_state != kEnded) {
      // The player's last error tells a read failure from a normal end; only a non-zero one is
      // logged.
      if (CHnmPlayer* player = m_movie->GetPlayer(); player && player->GetLastError() != 0)
        LogMessage("Erreur( CMovieItem \\ OnPaint ) : Erreur lecture video %s (%d). !", m_fileName,
                   int(player->GetLastError()));
      EndOnScreen();
    }
    m_state = kEnded;
    return;
  }
  // The frame goes into the screen-size texture at the item's pixel rectangle.
  if (m_texture) m_movie->Upload(m_texture.get(), GetPictureRect(), m_clear != 0);
  m_state = kPlaying;
  DrawTexture();

  // All three are needed: subtitles enabled at Create, a list from LoadSubtitles, and a text item
  // still alive.
  if (m_subtitlesEnabled && m_subtitles && m_subtitleItem) {
    const std::string& text = m_subtitles->Lookup(m_movie->GetTime());
    // An empty lookup paints nothing, so the text already in the item stays shown.
    if (!text.empty()) {
      m_subtitleItem->SetText(text.c_str());
      m_subtitleItem->OnPaint();
    }
  }
}

void CMovieItem::DrawTexture() {
  // Nothing is drawn until the surface has a device texture.
  if (!m_texture || !m_texture->GetTexture()) return;
  const float w = float(ScreenWidth()), h = float(ScreenHeight());
  PushRenderState(false);
  SetScreenSpaceMatrices(w, h);
  SetTexture(0, m_texture->GetTexture());
  SetTextureAddress(0, kAddressClamp, kAddressClamp, kAddressClamp);
  SetTextureFilter(0, kFilterLinear, kFilterLinear, kFilterLinear);
  SetCullMode(0);
  SetDepthTest(0);
  SetColorOverride(true);
  SetConstantColor(CColor(0.0f, 0.0f, 0.0f, 1.0f));
  SetBlend(false);
  // Colour and alpha both take the texture alone, so the frame is drawn opaque and unlit.
  SetTextureCombine(0, kArgTexture, kOpSelectArg1, kArgCurrent, kArgTexture, kOpSelectArg1, kArgCurrent);
  SetBlendFunc(1, 0, 0);
  ::Begin(kPrimitiveTriangleFan);
  TexCoord(0, 0.0f, 0.0f);
  Vertex(0.0f, 0.0f, 0.0f);
  TexCoord(0, 1.0f, 0.0f);
  Vertex(w, 0.0f, 0.0f);
  TexCoord(0, 1.0f, 1.0f);
  Vertex(w, h, 0.0f);
  TexCoord(0, 0.0f, 1.0f);
  Vertex(0.0f, h, 0.0f);
  End();
  // The texture is unbound before the state is popped.
  SetTexture(0, nullptr);
  PopRenderState();
}
