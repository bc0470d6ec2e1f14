// The render resources as the rest of the engine sees them: vertex and index
// buffers, shaders, effects, palettes and textures, each a reference-counted
// object with a record in the engine's type registry.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/object.h"
#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"
#include "engine/render/vertex_format.h"


// One vertex in device-independent form.
struct CVertexRecord {
  float position[3] = {0, 0, 0};
  float w = 0;
  float normal[3] = {0, 0, 0};
  float binormal[3] = {0, 0, 0};
  float tangent[3] = {0, 0, 0};
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float texture[8][4] = {};
  float pointSize = 0;
  float blendWeights[4] = {0, 0, 0, 0};
  uint8_t blendIndices[4] = {0, 0, 0, 0};

  bool operator==(const CVertexRecord&) const = default;
};

// Declares the registry members of a render-resource class.
#define ORVEX_RENDER_TYPE()                              \
 public:                                                 \
  CObjectType* GetType() const override { return s_type; } \
  static int32_t RegisterType();                         \
  static CObjectType* s_type;                            \
  static int32_t s_registrations

// Defines them, registering the parent first.
#define ORVEX_RENDER_TYPE_DEFINE(Class, Parent)                                                     \
  CObjectType* Class::s_type = nullptr;                                                             \
  int32_t Class::s_registrations = 0;                                                               \
  int32_t Class::RegisterType() {                                                                   \
    Parent::RegisterType();                                                                         \
    return RegisterObjectClass<Class>(s_registrations, s_type, Parent::s_type, #Class);             \
  }

class CVertexBuffer : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t usage);
  ~CVertexBuffer() override = default;

  enum : uint32_t { kDynamic = 0x100 };

  // Results are the device's result codes (0 on success).
  // Size and offset count vertices; 0, 0 locks the whole buffer.
  virtual int32_t Lock(uint32_t size, uint32_t offset, uint32_t flags) = 0;
  virtual CVertexRecord& GetVertex(CVertexRecord& out, uint32_t index) = 0;
  virtual void SetVertex(uint32_t index, const CVertexRecord& record) = 0;
  virtual void* GetData() = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t SetVertices(const CVertexRecord* records, uint32_t count, uint32_t first);
  virtual int32_t GetVertices(CVertexRecord* records, uint32_t count, uint32_t first);

  CVertexFormat GetFormat() const;

  uint32_t m_vertexCount;
  uint32_t m_stride;
  uint32_t m_formatFlags;
  uint32_t m_textureLayout;
  int32_t m_formatExtra;
  uintptr_t m_formatExtraPointer;
  uint32_t m_usage;
};

class CIndexBuffer : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CIndexBuffer(uint32_t indexCount, uint32_t flags);
  ~CIndexBuffer() override = default;

  enum : uint32_t { kDeviceMemory = 0x1 };

  virtual int32_t Lock(uint32_t flags) = 0;
  virtual const uint16_t* GetIndices() const = 0;
  virtual uint16_t* GetIndices() = 0;
  virtual int32_t Unlock() = 0;
  virtual int32_t SetIndices(const uint16_t* indices, uint32_t count);

  uint32_t m_indexCount;
  uint32_t m_flags;
};

class CVertexShader : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CVertexShader(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : m_values{a, b, c, d} {}
  ~CVertexShader() override = default;

  uint32_t m_words[2] = {0, 0};
  uint32_t m_values[4];
};

class CPixelShader : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CPixelShader() = default;
  ~CPixelShader() override = default;

  uint32_t m_word = 0;
};

class CEffect : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CEffect() = default;
  ~CEffect() override = default;

  std::vector<std::string> m_strings;
};

class CPalette : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  CPalette(uint32_t entryCount, CPixelFormat format) : m_format(format), m_entryCount(entryCount) {}
  ~CPalette() override = default;

  // Gives back what the palette holds in the device.
  virtual void Release() = 0;
  // Loads the entries from a surface whose pixels are the entries.
  virtual void SetEntries(Halvane::CSurface& surface) = 0;

  CPixelFormat m_format;
  uint32_t m_entryCount;
};

class CTexture : public CReferenceCountedObject {
  ORVEX_RENDER_TYPE();

 public:
  enum : uint32_t { kDepthStencil = 0x1, kRenderTarget = 0x2, kDynamic = 0x4 };

  CTexture(CPixelFormat format, uint32_t levels, uint32_t flags)
      : m_flags(flags), m_levels(levels), m_format(format) {}
  ~CTexture() override = default;

  // Drops the device object; it can be created again after a reset.
  virtual void Release() = 0;

  uint32_t m_flags;
  uint32_t m_levels;
  CPixelFormat m_format;
};

class C2DTexture : public CTexture {
  ORVEX_RENDER_TYPE();

 public:
  C2DTexture(uint32_t width, uint32_t height, CPixelFormat format, uint32_t levels, uint32_t flags)
      : CTexture(format, levels, flags), m_width(width), m_height(height) {}
  ~C2DTexture() override = default;

  // Kept in its slot; the Direct3D implementation does nothing with it.
  virtual void Reserved(uint32_t, uint32_t, uint32_t) = 0;
  // Copies a surface into one mipmap level, converting its pixels.
  virtual void Upload(uint32_t level, Halvane::CSurface& surface) = 0;
  // Lets a writer fill one mipmap level in place: it is given a surface over
  // the level's own pixels, in the texture's format (no copy in between).
  // False, and the writer is not called, when the level cannot be opened so
  // (a block-compressed format, a level the texture lacks).
  using LevelWriter = void (*)(Halvane::CSurface& level, void* context);
  virtual bool WriteLevel(uint32_t level, LevelWriter write, void* context) = 0;
  template <class F>
  bool WriteLevel(uint32_t level, F&& write) {
    return WriteLevel(
        level, [](Halvane::CSurface& surface, void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(surface); },
        &write);
  }

  uint32_t m_width;
  uint32_t m_height;
};

class C3DTexture : public CTexture {
  ORVEX_RENDER_TYPE();

 public:
  C3DTexture(uint32_t width, uint32_t height, uint32_t depth, CPixelFormat format, uint32_t levels, uint32_t flags)
      : CTexture(format, levels, flags), m_width(width), m_height(height), m_depth(depth) {}
  ~C3DTexture() override = default;

  virtual void Reserved(uint32_t, uint32_t, uint32_t, uint32_t) = 0;
  virtual void Reserved(uint32_t, uint32_t, uint32_t) = 0;

  uint32_t m_width;
  uint32_t m_height;
  uint32_t m_depth;
};

class CCubeTexture : public CTexture {
  ORVEX_RENDER_TYPE();

 public:
  CCubeTexture(uint32_t edge, CPixelFormat format, uint32_t levels, uint32_t flags)
      : CTexture(format, levels, flags), m_edge(edge) {}
  ~CCubeTexture() override = default;

  virtual void Reserved(uint32_t, uint32_t, uint32_t) = 0;

  uint32_t m_edge;
};

// Every unit that includes this header has the interface records in place
// before its own static initialisation goes on, parents first.
namespace {
[[maybe_unused]] const int32_t s_renderResourceTypeRegistration =
    (CVertexBuffer::RegisterType(), CIndexBuffer::RegisterType(), CVertexShader::RegisterType(),
     CPixelShader::RegisterType(), CEffect::RegisterType(), CPalette::RegisterType(), CTexture::RegisterType(),
     C2DTexture::RegisterType(), C3DTexture::RegisterType(), CCubeTexture::RegisterType());
}
