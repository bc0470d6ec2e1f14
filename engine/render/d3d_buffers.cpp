#include "engine/render/d3d_buffers.h"

#include <cstring>
#include <type_traits>

#include "engine/render/d3d_device.h"
#include "engine/render/dx_error.h"

ORVEX_RENDER_TYPE_DEFINE(CDirect3DVertexBuffer, CVertexBuffer)
ORVEX_RENDER_TYPE_DEFINE(CDirect3DStaticVertexBuffer, CDirect3DVertexBuffer)
ORVEX_RENDER_TYPE_DEFINE(CDirect3DDynamicVertexBuffer, CDirect3DVertexBuffer)
ORVEX_RENDER_TYPE_DEFINE(CDirect3DIndexBuffer, CIndexBuffer)

namespace {

// A record holds four components per set; a wider dimension stores four.
uint32_t SetDimension(const CVertexFormat& format, int set) {
  uint32_t d = format.GetTextureDimension(set);
  return d > 4 ? 4 : d;
}

enum class Field { Position, Homogeneous, Normal, Binormal, Tangent };

// Walks the device layout of a format in order, handing each element to the
// visitor.
template <class Visit>
void WalkLayout(const CVertexFormat& format, Visit&& visit) {
  const uint32_t flags = format.flags;
  const uint32_t blend = format.GetBlendCount();
  if (flags & CVertexFormat::kVertex)
    visit.Vector(Field::Position);
  else if (flags & CVertexFormat::kHomogeneousVertex)
    visit.Vector(Field::Homogeneous);
  if (blend > 0) {
    // n blending values: n - 1 weights, then the word of four indices.
    visit.Weights(blend - 1);
    visit.Indices();
  }
  if (flags & CVertexFormat::kNormal) visit.Vector(Field::Normal);
  // The point size is part of the device format but not of the vertex size
  // the buffer is created with: storing it would run past the vertex.
  if (flags & CVertexFormat::kDiffuse) visit.Colour(false);
  if (flags & CVertexFormat::kSpecular) visit.Colour(true);
  int k = 0;
  for (; k < CVertexFormat::kTextureSets && SetDimension(format, k) != 0; ++k)
    visit.Texture(k, SetDimension(format, k));
  if (k < CVertexFormat::kTextureSets) {
    if (flags & CVertexFormat::kBinormal) {
      visit.Vector(Field::Binormal);
      ++k;
    }
    if (k < CVertexFormat::kTextureSets && (flags & CVertexFormat::kTangent)) visit.Vector(Field::Tangent);
  }
}

// Copies record fields to (packing) or from (unpacking) the vertex bytes.
template <bool kPack>
struct Mover {
  using Byte = std::conditional_t<kPack, uint8_t, const uint8_t>;
  using Record = std::conditional_t<kPack, const CVertexRecord, CVertexRecord>;
  Byte* cursor;
  Record& record;

  template <class T>
  void Move(T* field, size_t bytes) {
    if constexpr (kPack)
      std::memcpy(cursor, field, bytes);
    else
      std::memcpy(field, cursor, bytes);
    cursor += bytes;
  }
  void Vector(Field field) {
    switch (field) {
      case Field::Position: Move(record.position, 12); break;
      case Field::Homogeneous:
        Move(record.position, 12);
        Move(&record.w, 4);
        break;
      case Field::Normal: Move(record.normal, 12); break;
      case Field::Binormal: Move(record.binormal, 12); break;
      case Field::Tangent: Move(record.tangent, 12); break;
    }
  }
  void Weights(uint32_t count) {
    // The record holds four weights; further ones have nothing to carry.
    const uint32_t stored = count > 4 ? 4 : count;
    Move(record.blendWeights, 4 * stored);
    cursor += 4 * (count - stored);
  }
  void Indices() {
    if constexpr (kPack)
      Move(record.blendIndices, 4);
    else
      cursor += 4;  // the indices are not read back
  }
  void Colour(bool specular) { Move(specular ? &record.specular : &record.diffuse, 4); }
  void Texture(int set, uint32_t dimension) { Move(record.texture[set], 4 * dimension); }
};

}  // namespace

DWORD FVFFromVertexFormat(const CVertexFormat& format) {
  DWORD fvf = 0;
  const uint32_t flags = format.flags;
  switch (format.GetBlendCount()) {
    case 0:
      if (flags & CVertexFormat::kVertex)
        fvf = D3DFVF_XYZ;
      else if (flags & CVertexFormat::kHomogeneousVertex)
        fvf = D3DFVF_XYZW;
      break;
    case 1: fvf = D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4; break;
    case 2: fvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4; break;
    case 3: fvf = D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4; break;
    case 4: fvf = D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4; break;
    default: fvf = D3DFVF_XYZ | D3DFVF_LASTBETA_UBYTE4; break;
  }
  if (flags & CVertexFormat::kNormal) fvf |= D3DFVF_NORMAL;
  if (flags & CVertexFormat::kPointSize) fvf |= D3DFVF_PSIZE;
  if (flags & CVertexFormat::kDiffuse) fvf |= D3DFVF_DIFFUSE;
  if (flags & CVertexFormat::kSpecular) fvf |= D3DFVF_SPECULAR;
  DWORD k = 0;
  for (; k < 8 && format.GetTextureDimension(int(k)) != 0; ++k) {
    switch (format.GetTextureDimension(int(k))) {
      case 1: fvf |= D3DFVF_TEXCOORDSIZE1(k); break;
      case 2: break;
      case 3: fvf |= D3DFVF_TEXCOORDSIZE3(k); break;
      default: fvf |= D3DFVF_TEXCOORDSIZE4(k); break;
    }
  }
  if (k < 8) {
    if (flags & CVertexFormat::kBinormal) fvf |= D3DFVF_TEXCOORDSIZE3(k++);
    if (k < 8 && (flags & CVertexFormat::kTangent)) fvf |= D3DFVF_TEXCOORDSIZE3(k++);
  }
  fvf |= D3DFVF_TEX(k);
  return fvf;
}

void PackVertex(const CVertexFormat& format, uint8_t* out, const CVertexRecord& record) {
  Mover<true> mover{out, record};
  WalkLayout(format, mover);
}

void UnpackVertex(const CVertexFormat& format, const uint8_t* in, CVertexRecord& record) {
  record = CVertexRecord();
  Mover<false> mover{in, record};
  WalkLayout(format, mover);
}

// ---- Static vertex buffer ---------------------------------------------------

CDirect3DStaticVertexBuffer::CDirect3DStaticVertexBuffer(uint32_t vertexCount, const CVertexFormat& format,
                                                         uint32_t usage, CDirect3DDevice* device)
    : CDirect3DVertexBuffer(vertexCount, format, usage), m_device(device), m_deviceVertexCount(vertexCount) {
  Reset();
  if ((m_usage & kDynamic) && m_device) m_device->AddVertexBuffer(this);
}

CDirect3DStaticVertexBuffer::~CDirect3DStaticVertexBuffer() {
  if ((m_usage & kDynamic) && m_device) m_device->RemoveVertexBuffer(this);
  Release();
}

void CDirect3DStaticVertexBuffer::Reset() {
  if (m_buffer) return;
  m_fvf = FVFFromVertexFormat(GetFormat());
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) return;
  const bool blended = (m_formatFlags & CVertexFormat::kBlendMask) != 0;
  DWORD usage = D3DUSAGE_WRITEONLY;
  if (blended) usage |= D3DUSAGE_SOFTWAREPROCESSING;
  if (m_usage & kDynamic) usage |= D3DUSAGE_DYNAMIC;
  D3DPOOL pool = (m_usage & kDynamic) ? D3DPOOL_DEFAULT : blended ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED;
  HRESULT hr = device->CreateVertexBuffer(m_stride * m_deviceVertexCount, usage, m_fvf, pool, &m_buffer, nullptr);
  if (FAILED(hr)) {
    m_buffer = nullptr;
    ThrowDirectXException("CDirect3DStaticVertexBuffer::Reset", hr);
  }
}

void CDirect3DStaticVertexBuffer::Release() {
  if (m_buffer) m_buffer->Release();
  m_buffer = nullptr;
  m_locked = nullptr;
}

int32_t CDirect3DStaticVertexBuffer::Lock(uint32_t size, uint32_t offset, uint32_t) {
  m_locked = nullptr;
  if (!m_buffer) return D3DERR_INVALIDCALL;
  // Offset and size count vertices; 0 vertices means up to the end.
  if (offset > m_deviceVertexCount || size > m_deviceVertexCount - offset) return D3DERR_INVALIDCALL;
  void* data = nullptr;
  HRESULT hr = m_buffer->Lock(offset * m_stride, size * m_stride, &data,
                              (m_usage & kDynamic) ? D3DLOCK_DISCARD : 0);
  if (FAILED(hr)) return hr;
  m_locked = static_cast<uint8_t*>(data);
  m_lockedFirst = offset;
  m_lockedCount = size != 0 ? size : m_deviceVertexCount - offset;
  return hr;
}

uint8_t* CDirect3DStaticVertexBuffer::LockedVertex(uint32_t index) const {
  if (!m_locked || m_stride == 0 || index < m_lockedFirst || index - m_lockedFirst >= m_lockedCount) return nullptr;
  return m_locked + size_t(index - m_lockedFirst) * m_stride;
}

CVertexRecord& CDirect3DStaticVertexBuffer::GetVertex(CVertexRecord& out, uint32_t index) {
  const uint8_t* vertex = LockedVertex(index);
  if (vertex)
    UnpackVertex(GetFormat(), vertex, out);
  else
    out = CVertexRecord();
  return out;
}

void CDirect3DStaticVertexBuffer::SetVertex(uint32_t index, const CVertexRecord& record) {
  uint8_t* vertex = LockedVertex(index);
  if (vertex) PackVertex(GetFormat(), vertex, record);
}

int32_t CDirect3DStaticVertexBuffer::Unlock() {
  m_locked = nullptr;
  if (!m_buffer) return D3DERR_INVALIDCALL;
  return m_buffer->Unlock();
}

// ---- Dynamic vertex buffer --------------------------------------------------

CDirect3DDynamicVertexBuffer::CDirect3DDynamicVertexBuffer(uint32_t ringSize, uint32_t vertexCount,
                                                           const CVertexFormat& format, uint32_t usage,
                                                           CDirect3DDevice* device)
    : CDirect3DVertexBuffer(vertexCount, format, usage) {
  try {
    for (uint32_t i = 0; i < ringSize; ++i)
      m_ring.push_back(AddReference(new CDirect3DStaticVertexBuffer(vertexCount, format, usage, device)));
  } catch (...) {
    for (CDirect3DStaticVertexBuffer* buffer : m_ring) ReleaseReference(buffer);
    throw;
  }
}

CDirect3DDynamicVertexBuffer::~CDirect3DDynamicVertexBuffer() {
  for (CDirect3DStaticVertexBuffer* buffer : m_ring) ReleaseReference(buffer);
}

int32_t CDirect3DDynamicVertexBuffer::Lock(uint32_t size, uint32_t offset, uint32_t flags) {
  if (m_ring.empty()) return D3DERR_INVALIDCALL;
  m_position = (m_position + 1) % m_ring.size();
  return Current()->Lock(size, offset, flags);
}

CVertexRecord& CDirect3DDynamicVertexBuffer::GetVertex(CVertexRecord& out, uint32_t index) {
  if (!Current()) return out = CVertexRecord();
  return Current()->GetVertex(out, index);
}

void CDirect3DDynamicVertexBuffer::SetVertex(uint32_t index, const CVertexRecord& record) {
  if (Current()) Current()->SetVertex(index, record);
}

void* CDirect3DDynamicVertexBuffer::GetData() { return Current() ? Current()->GetData() : nullptr; }
int32_t CDirect3DDynamicVertexBuffer::Unlock() { return Current() ? Current()->Unlock() : D3DERR_INVALIDCALL; }
IDirect3DVertexBuffer9* CDirect3DDynamicVertexBuffer::GetBuffer() {
  return Current() ? Current()->GetBuffer() : nullptr;
}
DWORD CDirect3DDynamicVertexBuffer::GetFVF() { return Current() ? Current()->GetFVF() : 0; }
void* CDirect3DDynamicVertexBuffer::GetDeclaration() { return nullptr; }

// ---- Index buffer -----------------------------------------------------------

CDirect3DIndexBuffer::CDirect3DIndexBuffer(uint32_t indexCount, uint32_t flags, CDirect3DDevice* device)
    : CIndexBuffer(indexCount, flags), m_device(device) {
  Reset();
  if ((m_flags & kDeviceMemory) && m_device) m_device->AddIndexBuffer(this);
}

CDirect3DIndexBuffer::~CDirect3DIndexBuffer() {
  if ((m_flags & kDeviceMemory) && m_device) m_device->RemoveIndexBuffer(this);
  Release();
}

void CDirect3DIndexBuffer::Reset() {
  if (m_buffer) return;
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) return;
  HRESULT hr = device->CreateIndexBuffer(m_indexCount * 2, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_INDEX16,
                                         (m_flags & kDeviceMemory) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &m_buffer,
                                         nullptr);
  if (FAILED(hr)) {
    m_buffer = nullptr;
    ThrowDirectXException("CDirect3DIndexBuffer::Reset", hr);
  }
}

void CDirect3DIndexBuffer::Release() {
  if (m_buffer) m_buffer->Release();
  m_buffer = nullptr;
  m_locked = nullptr;
}

int32_t CDirect3DIndexBuffer::Lock(uint32_t) {
  m_locked = nullptr;
  if (!m_buffer) return D3DERR_INVALIDCALL;
  void* data = nullptr;
  HRESULT hr = m_buffer->Lock(0, m_indexCount * 2, &data, 0);
  if (SUCCEEDED(hr)) m_locked = static_cast<uint16_t*>(data);
  return hr;
}

int32_t CDirect3DIndexBuffer::Unlock() {
  m_locked = nullptr;
  if (!m_buffer) return D3DERR_INVALIDCALL;
  return m_buffer->Unlock();
}
