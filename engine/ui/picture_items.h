// Still pictures on screen. CJpegItem decodes a JPEG file once into a
// texture and draws it as one quad: at its own size, stretched to a pixel
// size, or as a window onto part of the picture; it tells its script when
// the pointer first enters it and while the left button is held over it.
// CTgaItem reads a TGA file into a surface of its own (a colour-mapped
// picture into an a1r5g5b5 texture, a true-colour one into an r5g6b5 device
// surface) and copies it onto its target surface without the pixels of its
// key colour (the core's "Mask" overlay is one).
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/color.h"
#include "engine/render/dd_surface.h"
#include "engine/world/item.h"

class C2DTexture;

class CJpegItem : public CItem {
 public:
  enum Form : int32_t { kNatural = 0, kScaled = 1, kWindow = 2 };

  CJpegItem();
  ~CJpegItem() override;

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void PreRefresh() override;
  void Refresh() override;

  // The window form: the width x height pixels of the picture from the
  // source origin, unscaled, at (x, y) in screen fractions.
  virtual bool Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y, float width,
                      float height, float sourceX, float sourceY);
  // The scaled form: everything in pixels, the picture stretched to width x
  // height.
  virtual bool Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y, float width,
                      float height);
  // The natural size at (x, y) in screen fractions.
  virtual bool Create(const char* name, const char* file, Halvane::CSurface* target, float x, float y);
  // Clamped to the picture: below 0 becomes 0, past the last column (row)
  // becomes the last one.
  virtual void SetSourceOrigin(float x, float y);

  int32_t GetForm() const { return m_form; }
  bool IsFullScreen() const { return m_fullScreen; }
  bool IsCreated() const { return m_created; }
  uint32_t GetPictureWidth() const { return m_pictureWidth; }
  uint32_t GetPictureHeight() const { return m_pictureHeight; }
  uint32_t GetDisplayedWidth() const { return m_displayedWidth; }
  uint32_t GetDisplayedHeight() const { return m_displayedHeight; }
  float GetSourceX() const { return m_sourceX; }
  float GetSourceY() const { return m_sourceY; }
  const char* GetFileName() const { return m_fileName.c_str(); }

  // The quad of the last draw: destination corners in pixels (left, top,
  // right + 1, bottom + 1) and texture coordinates (u0, v0, u1, v1).
  struct Quad {
    float left = 0, top = 0, right = 0, bottom = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };
  // False when the item would draw nothing.
  bool ComputeQuad(Quad& quad) const;

 private:
  bool StartCreate(int32_t form, const char* file);
  bool Finish(const char* name, float x, float y, float width, float height);
  bool LoadPicture();

  C2DTexture* m_texture = nullptr;
  bool m_fullScreen = false;
  bool m_created = false;
  bool m_focused = false;
  int32_t m_form = kNatural;
  float m_rememberedX = 0.0f;
  float m_rememberedY = 0.0f;
  // Between a PreRefresh and its Refresh: the place is already remembered.
  bool m_awaitingRefresh = false;
  float m_sourceX = 0.0f;
  float m_sourceY = 0.0f;
  uint32_t m_displayedWidth = 0;
  uint32_t m_displayedHeight = 0;
  uint32_t m_pictureWidth = 0;
  uint32_t m_pictureHeight = 0;
  std::string m_fileName;
};

class CTgaItem : public CItem {
 public:
  CTgaItem();
  ~CTgaItem() override;

  void Release() override;
  void OnPaint() override;

  // Loads the file; a file that cannot be read gives a 32 x 32 checkerboard
  // instead. The colour is the key: picture pixels of that colour are not
  // copied onto the target.
  virtual bool Create(const char* name, const char* file, Halvane::CDirectDrawSurface* target, float x, float y,
                      const CColor32& colour);

  bool IsLoaded() const { return m_loaded; }
  Halvane::CDirectDrawSurface& GetPicture() { return m_picture; }

 private:
  bool Load(const char* file);
  // The surface drawn onto the target: the picture itself when it is a
  // texture of the target's format, else a texture copy in that format,
  // kept until the picture or the target's format changes.
  Halvane::CDirectDrawSurface& DrawSource();
  void DropDrawCopy();

  Halvane::CDirectDrawSurface m_picture;
  Halvane::CDirectDrawSurface m_drawCopy;
  CPixelFormat m_drawCopyFormat;
  CColor32 m_colour;
  bool m_loaded = false;
  Halvane::CDirectDrawSurface* m_target = nullptr;
};
