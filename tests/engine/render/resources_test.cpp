// Errors, format maps, vertex formats and their device layout, and the type
// records of the render resources: everything that needs no device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dx_error.h"
#include "engine/render/vertex_format.h"

namespace {

TEST(DirectXException, MessageNamesErrorDescriptionAndContext) {
  try {
    ThrowDirectXException("CDirect3DDevice::Reset", D3DERR_INVALIDCALL);
    FAIL() << "no exception";
  } catch (const Halvane::CDirectXException& e) {
    const std::string expected = std::string("Direct X (D3DERR_INVALIDCALL) : ") +
                                 DXGetErrorDescription9A(D3DERR_INVALIDCALL) + ", CDirect3DDevice::Reset\n";
    EXPECT_EQ(e.what(), expected);
    EXPECT_EQ(e.GetResult(), D3DERR_INVALIDCALL);
    Halvane::CDirectXException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.GetResult(), D3DERR_INVALIDCALL);
  }
  // The run function's guard catches the standard base.
  EXPECT_THROW(ThrowDirectXException("x", E_FAIL), std::exception);
}

TEST(FormatMaps, BothDirections) {
  struct Case {
    D3DFORMAT d3d;
    const char* name;
    D3DFORMAT back;  // what the id maps back to
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, "a8r8g8b8", D3DFMT_A8R8G8B8}, {D3DFMT_X8R8G8B8, "x8r8g8b8", D3DFMT_X8R8G8B8},
      {D3DFMT_R5G6B5, "r5g6b5", D3DFMT_R5G6B5},       {D3DFMT_X4R4G4B4, "r4g4b4", D3DFMT_X4R4G4B4},
      {D3DFMT_P8, "p8", D3DFMT_P8},                   {D3DFMT_A8P8, "a8p8", D3DFMT_A8P8},
      {D3DFMT_D16, "d16", D3DFMT_D16_LOCKABLE},       {D3DFMT_D16_LOCKABLE, "d16", D3DFMT_D16_LOCKABLE},
      {D3DFMT_D32, "d32", D3DFMT_D32F_LOCKABLE},      {D3DFMT_D32F_LOCKABLE, "d32", D3DFMT_D32F_LOCKABLE},
      {D3DFMT_D24S8, "d24s8", D3DFMT_D24S8},          {D3DFMT_DXT1, "dxt1", D3DFMT_DXT1},
      {D3DFMT_DXT5, "dxt5", D3DFMT_DXT5},             {D3DFMT_YUY2, "yuy2", D3DFMT_YUY2},
      {D3DFMT_X8L8V8U8, "x8l8v8u8", D3DFMT_X8L8V8U8},
  };
  for (const Case& c : cases) {
    const int32_t id = CPixelFormat(c.name).GetId();
    ASSERT_NE(id, 0) << c.name;
    EXPECT_EQ(PixelFormatFromD3DFormat(c.d3d), id) << c.name;
    EXPECT_EQ(D3DFormatFromPixelFormat(id), c.back) << c.name;
  }
  EXPECT_EQ(PixelFormatFromD3DFormat(D3DFMT_X8B8G8R8), 0);
  EXPECT_EQ(PixelFormatFromD3DFormat(D3DFMT_INDEX16), 0);
  EXPECT_EQ(D3DFormatFromPixelFormat(CPixelFormat("b8g8r8").GetId()), D3DFMT_UNKNOWN);
  EXPECT_EQ(D3DFormatFromPixelFormat(0), D3DFMT_UNKNOWN);
  EXPECT_EQ(D3DFormatFromPixelFormat(1000), D3DFMT_UNKNOWN);
}

TEST(VertexFormat, SizeAndDescription) {
  struct Case {
    uint32_t flags, sets, size;
    const char* description;
  };
  const Case cases[] = {
      {0, 0, 0, ""},
      {0x1 | 0x2, 0, 12, "vertex homogeneousVertex "},
      {0x2, 0, 16, "homogeneousVertex "},
      {0x301, 0, 24, "vertex blend3 "},
      {0x1001, 0, 12, "vertex pointSize "},
      {0x2011, 2, 36, "vertex normal diffuse texture2d0 "},
      {0x1, 0x1A, 32, "vertex texture2d0 texture3d1 "},
      {0x7071, 0, 12 + 36 + 8, "vertex normal pointSize diffuse specular tangent binormal "},
      {0, 4 << 21, 16, "texture4d7 "},
  };
  for (const Case& c : cases) {
    CVertexFormat format(c.flags, c.sets);
    EXPECT_EQ(format.GetSize(), c.size) << std::hex << c.flags << " " << c.sets;
    EXPECT_EQ(format.GetDescription(), c.description) << std::hex << c.flags << " " << c.sets;
  }
}

TEST(VertexLayout, FlexibleVertexFormat) {
  struct Case {
    uint32_t flags, sets;
    DWORD fvf;
  };
  const Case cases[] = {
      {0x2011, 2, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX(1)},
      {0x201, 0, 0x1008},                       // two blend values: one weight and the indices
      {0x2, 0, 0x4002},                         // homogeneous position
      {0x101, 0, 0x1006}, {0x401, 0, 0x100C},   //
      {0x501, 0, 0x1002},                       // 5 to 7 keep the plain position
      {0x1001 | 0x4000, 0, D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR},
      {0x1, 1 | (3 << 3) | (4 << 6), D3DFVF_XYZ | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) |
                                          D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEX(3)},
      // Binormal and tangent take the sets after the last used one.
      {0x61, 2 | (2 << 3) | (2 << 6),
       D3DFVF_XYZ | D3DFVF_TEXCOORDSIZE3(3) | D3DFVF_TEXCOORDSIZE3(4) | D3DFVF_TEX(5)},
      // All eight sets used: no room for either.
      {0x61, 0x00924924 /* eight sets of 4 */,
       D3DFVF_XYZ | D3DFVF_TEXCOORDSIZE4(0) | D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2) |
           D3DFVF_TEXCOORDSIZE4(3) | D3DFVF_TEXCOORDSIZE4(4) | D3DFVF_TEXCOORDSIZE4(5) | D3DFVF_TEXCOORDSIZE4(6) |
           D3DFVF_TEXCOORDSIZE4(7) | D3DFVF_TEX(8)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FVFFromVertexFormat(CVertexFormat(c.flags, c.sets)), c.fvf) << std::hex << c.flags << " " << c.sets;
}

CVertexRecord SampleRecord() {
  CVertexRecord r;
  for (int i = 0; i < 3; ++i) {
    r.position[i] = 1.0f + float(i);
    r.normal[i] = 10.0f + float(i);
    r.binormal[i] = 20.0f + float(i);
    r.tangent[i] = 30.0f + float(i);
  }
  r.w = 4.0f;
  r.diffuse = 0x11223344;
  r.specular = 0x55667788;
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 4; ++c) r.texture[k][c] = float(100 + 10 * k + c);
  r.pointSize = 7.0f;
  for (int i = 0; i < 4; ++i) {
    r.blendWeights[i] = 0.25f * float(i + 1);
    r.blendIndices[i] = uint8_t(i + 5);
  }
  return r;
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}
uint32_t F(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

TEST(VertexLayout, PacksWordsInDeviceOrder) {
  const CVertexRecord r = SampleRecord();
  struct Case {
    uint32_t flags, sets;
    std::vector<uint32_t> words;
  };
  const uint32_t indices = 5u | 6u << 8 | 7u << 16 | 8u << 24;
  const std::vector<Case> cases = {
      {0x2011, 2, {F(1), F(2), F(3), F(10), F(11), F(12), 0x11223344, F(100), F(101)}},
      {0x201, 0, {F(1), F(2), F(3), F(0.25f), indices}},
      {0x2, 0, {F(1), F(2), F(3), F(4)}},
      // A one-coordinate set keeps the next one aligned.
      {0x1, 1 | (2 << 3), {F(1), F(2), F(3), F(100), F(110), F(111)}},
      // The vertex size leaves no room for a point size: it is not stored.
      {0x5001, 0, {F(1), F(2), F(3), 0x55667788}},
      // Binormal, then tangent, at the first empty set.
      {0x61, 2, {F(1), F(2), F(3), F(100), F(101), F(20), F(21), F(22), F(30), F(31), F(32)}},
  };
  for (const Case& c : cases) {
    CVertexFormat format(c.flags, c.sets);
    ASSERT_EQ(format.GetSize(), c.words.size() * 4) << std::hex << c.flags;
    std::vector<uint8_t> bytes(format.GetSize());
    PackVertex(format, bytes.data(), r);
    EXPECT_EQ(Words(bytes), c.words) << std::hex << c.flags;

    // Unpacking reads the same fields back; blend indices come back zero and
    // fields the format does not store stay zero.
    CVertexRecord back;
    back.diffuse = 0xDEAD;
    UnpackVertex(format, bytes.data(), back);
    std::vector<uint8_t> again(format.GetSize());
    PackVertex(format, again.data(), back);
    if (format.GetBlendCount() == 0) {
      EXPECT_EQ(again, bytes) << std::hex << c.flags;
    }
    EXPECT_EQ(back.blendIndices[0], 0);
    if (!(c.flags & CVertexFormat::kDiffuse)) {
      EXPECT_EQ(back.diffuse, 0u);
    }
  }
}

TEST(TypeRegistry, RenderResourceRecords) {
  struct Case {
    const char* name;
    const char* parent;
    bool factories;
  };
  const Case cases[] = {
      {"CVertexBuffer", "CReferenceCountedObject", false},
      {"CIndexBuffer", "CReferenceCountedObject", false},
      {"CVertexShader", "CReferenceCountedObject", false},
      {"CPixelShader", "CReferenceCountedObject", false},
      {"CEffect", "CReferenceCountedObject", false},
      {"CPalette", "CReferenceCountedObject", false},
      {"CTexture", "CReferenceCountedObject", false},
      {"C2DTexture", "CTexture", false},
      {"C3DTexture", "CTexture", false},
      {"CCubeTexture", "CTexture", false},
      {"CDirect3DVertexBuffer", "CVertexBuffer", false},
      {"CDirect3DStaticVertexBuffer", "CDirect3DVertexBuffer", false},
      {"CDirect3DDynamicVertexBuffer", "CDirect3DVertexBuffer", false},
      {"CDirect3DIndexBuffer", "CIndexBuffer", false},
      {"CDirect3DVertexShader", "CVertexShader", false},
      {"CDirect3DPixelShader", "CPixelShader", false},
      {"CDirect3DEffect", "CEffect", false},
      {"CDirect3DPalette", "CPalette", true},
      {"CDirect3D2DTexture", "C2DTexture", true},
      {"CDirect3D3DTexture", "C3DTexture", true},
      {"CDirect3DCubeTexture", "CCubeTexture", true},
  };
  for (const Case& c : cases) {
    CObjectType* type = FindObjectTypeByName(c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->id, Crc32(c.name));
    ASSERT_NE(type->parent, nullptr) << c.name;
    EXPECT_STREQ(type->parent->name, c.parent);
    EXPECT_EQ(type->factory != nullptr, c.factories) << c.name;
    EXPECT_EQ(type->factoryArg != nullptr, c.factories) << c.name;
  }
  // Known CRC-32 values of class names.
  EXPECT_EQ(CVertexBuffer::s_type->id, 0x62BDDDF9u);
  EXPECT_EQ(CTexture::s_type->id, 0x1287F1F7u);
  EXPECT_EQ(CDirect3D2DTexture::s_type->id, 0x94CB605Bu);
  EXPECT_EQ(CDirect3DDynamicVertexBuffer::s_type->id, 0x4ED67367u);

  // A dynamic buffer is a vertex buffer but not a static one.
  EXPECT_TRUE(CDirect3DDynamicVertexBuffer::s_type->IsDerivedFrom(CVertexBuffer::s_type));
  EXPECT_FALSE(CDirect3DDynamicVertexBuffer::s_type->IsDerivedFrom(CDirect3DStaticVertexBuffer::s_type));
  EXPECT_EQ(CDirect3D2DTexture::s_type->instanceSize, int32_t(sizeof(CDirect3D2DTexture)));
}

TEST(TypeRegistry, FactoriesBuildDefaultObjects) {
  struct Case {
    CObjectType* type;
  };
  for (CObjectType* type : {CDirect3DPalette::s_type, CDirect3D2DTexture::s_type, CDirect3D3DTexture::s_type,
                            CDirect3DCubeTexture::s_type}) {
    for (int variant = 0; variant < 2; ++variant) {
      CObject* object = variant == 0 ? type->factory() : type->factoryArg(1234);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->GetType(), type);
      delete object;
    }
  }
  const uint64_t mask = CDirect3DPalette::FreeSlotMask();
  auto* palette = static_cast<CDirect3DPalette*>(CDirect3DPalette::s_type->factory());
  EXPECT_EQ(palette->GetSlot(), -1);
  delete palette;
  EXPECT_EQ(CDirect3DPalette::FreeSlotMask(), mask);  // a palette without a slot gives nothing back
  auto* texture = static_cast<CDirect3D2DTexture*>(CDirect3D2DTexture::s_type->factoryArg(7));
  EXPECT_EQ(texture->GetTexture(), nullptr);
  EXPECT_EQ(texture->m_width, 0u);
  EXPECT_EQ(texture->GetPaletteSlot(), -1);
  delete texture;
}

TEST(Palette, SlotsAreSharedAndReused) {
  std::vector<CDirect3DPalette*> palettes;
  for (int i = 0; i < 65; ++i) palettes.push_back(AddReference(new CDirect3DPalette(256, CPixelFormat::A8R8G8B8, nullptr)));
  EXPECT_EQ(palettes[0]->GetSlot(), 0);
  EXPECT_EQ(palettes[1]->GetSlot(), 1);
  EXPECT_EQ(palettes[63]->GetSlot(), 63);
  EXPECT_EQ(palettes[64]->GetSlot(), -1);  // the 65th live palette
  EXPECT_EQ(CDirect3DPalette::FreeSlotMask(), 0u);

  ReleaseReference(palettes[0]);
  auto* next = AddReference(new CDirect3DPalette(256, CPixelFormat::A8R8G8B8, nullptr));
  EXPECT_EQ(next->GetSlot(), 0);
  palettes[0] = next;

  palettes[5]->Release();  // gives the slot back now; the destructor then gives nothing
  EXPECT_EQ(palettes[5]->GetSlot(), -1);
  auto* reuse = AddReference(new CDirect3DPalette(16, CPixelFormat::A8R8G8B8, nullptr));
  EXPECT_EQ(reuse->GetSlot(), 5);
  ReleaseReference(palettes[5]);
  EXPECT_EQ(CDirect3DPalette::FreeSlotMask(), 0u);
  palettes[5] = reuse;

  for (CDirect3DPalette* p : palettes) ReleaseReference(p);
  EXPECT_EQ(CDirect3DPalette::FreeSlotMask(), ~uint64_t(0));
}

}  // namespace
