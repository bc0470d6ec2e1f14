#include "engine/render/resources.h"

#include <cstring>

ORVEX_RENDER_TYPE_DEFINE(CVertexBuffer, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CIndexBuffer, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CVertexShader, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CPixelShader, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CEffect, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CPalette, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(CTexture, CReferenceCountedObject)
ORVEX_RENDER_TYPE_DEFINE(C2DTexture, CTexture)
ORVEX_RENDER_TYPE_DEFINE(C3DTexture, CTexture)
ORVEX_RENDER_TYPE_DEFINE(CCubeTexture, CTexture)

CVertexBuffer::CVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t usage)
    : m_vertexCount(vertexCount),
      m_stride(format.GetSize()),
      m_formatFlags(format.flags),
      m_textureLayout(format.textureSets),
      m_formatExtra(format.extra),
      m_formatExtraPointer(format.extraPointer),
      m_usage(usage) {}

CVertexFormat CVertexBuffer::GetFormat() const {
  CVertexFormat format(m_formatFlags, m_textureLayout);
  format.extra = m_formatExtra;
  format.extraPointer = m_formatExtraPointer;
  return format;
}

int32_t CVertexBuffer::SetVertices(const CVertexRecord* records, uint32_t count, uint32_t first) {
  Lock(count, first, 0);
  for (uint32_t i = 0; i < count; ++i) SetVertex(first + i, records[i]);
  return Unlock();
}

int32_t CVertexBuffer::GetVertices(CVertexRecord* records, uint32_t count, uint32_t first) {
  Lock(count, first, 0);
  for (uint32_t i = 0; i < count; ++i) {
    CVertexRecord temporary;
    records[i] = GetVertex(temporary, first + i);
  }
  return Unlock();
}

CIndexBuffer::CIndexBuffer(uint32_t indexCount, uint32_t flags) : m_indexCount(indexCount), m_flags(flags) {}

int32_t CIndexBuffer::SetIndices(const uint16_t* indices, uint32_t count) {
  Lock(0);
  uint16_t* target = GetIndices();
  // A failed lock leaves no memory to copy into; more indices than the
  // buffer holds would write past it.
  if (target && indices) {
    if (count > m_indexCount) count = m_indexCount;
    std::memcpy(target, indices, size_t(count) * sizeof(uint16_t));
  }
  return Unlock();
}
