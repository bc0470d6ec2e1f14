// Vertex and index buffers on the Direct3D 9 device: the packing of vertex
// records into the device layout and the flexible vertex format.
#pragma once

#include <vector>

#include "engine/render/resources.h"
#include "platform/d3d9/d3d9.h"

class CDirect3DDevice;

// The device vertex format of an engine vertex format.
DWORD FVFFromVertexFormat(const CVertexFormat& format);
// Packs a record in the layout of the format, into stride bytes.
void PackVertex(const CVertexFormat& format, uint8_t* out, const CVertexRecord& record);
// Unpacks into a zeroed record; blend indices come back zero.
void UnpackVertex(const CVertexFormat& format, const uint8_t* in, CVertexRecord& record);

class CDirect3DVertexBuffer : public CVertexBuffer {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t usage)
      : CVertexBuffer(vertexCount, format, usage) {}
  ~CDirect3DVertexBuffer() override = default;

  virtual IDirect3DVertexBuffer9* GetBuffer() = 0;
  virtual DWORD GetFVF() = 0;
  virtual void* GetDeclaration() = 0;
};

class CDirect3DStaticVertexBuffer : public CDirect3DVertexBuffer {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DStaticVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t usage,
                              CDirect3DDevice* device);
  ~CDirect3DStaticVertexBuffer() override;

  int32_t Lock(uint32_t size, uint32_t offset, uint32_t flags) override;
  CVertexRecord& GetVertex(CVertexRecord& out, uint32_t index) override;
  void SetVertex(uint32_t index, const CVertexRecord& record) override;
  void* GetData() override { return m_locked; }
  int32_t Unlock() override;
  IDirect3DVertexBuffer9* GetBuffer() override { return m_buffer; }
  DWORD GetFVF() override { return m_fvf; }
  void* GetDeclaration() override { return nullptr; }

  // Creates the device buffer when there is none.
  void Reset();
  // Releases the device buffer.
  void Release();
  // The device is going away: forget it.
  void DetachDevice() { m_device = nullptr; }

 private:
  uint8_t* LockedVertex(uint32_t index) const;

  IDirect3DVertexBuffer9* m_buffer = nullptr;
  DWORD m_fvf = 0;
  uint8_t* m_locked = nullptr;
  uint32_t m_lockedFirst = 0;
  uint32_t m_lockedCount = 0;
  CDirect3DDevice* m_device;
  uint32_t m_deviceVertexCount;
  void* m_declaration = nullptr;
};

class CDirect3DDynamicVertexBuffer : public CDirect3DVertexBuffer {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DDynamicVertexBuffer(uint32_t ringSize, uint32_t vertexCount, const CVertexFormat& format,
                               uint32_t usage, CDirect3DDevice* device);
  ~CDirect3DDynamicVertexBuffer() override;

  // Moves to the next buffer of the ring and locks it.
  int32_t Lock(uint32_t size, uint32_t offset, uint32_t flags) override;
  CVertexRecord& GetVertex(CVertexRecord& out, uint32_t index) override;
  void SetVertex(uint32_t index, const CVertexRecord& record) override;
  void* GetData() override;
  int32_t Unlock() override;
  IDirect3DVertexBuffer9* GetBuffer() override;
  DWORD GetFVF() override;
  void* GetDeclaration() override;

  size_t GetPosition() const { return m_position; }
  CDirect3DStaticVertexBuffer* GetRingBuffer(size_t index) const { return m_ring.at(index); }

 private:
  CDirect3DStaticVertexBuffer* Current() const { return m_ring.empty() ? nullptr : m_ring[m_position]; }

  std::vector<CDirect3DStaticVertexBuffer*> m_ring;
  size_t m_position = 0;
};

class CDirect3DIndexBuffer : public CIndexBuffer {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DIndexBuffer(uint32_t indexCount, uint32_t flags, CDirect3DDevice* device);
  ~CDirect3DIndexBuffer() override;

  // Always the whole buffer; the flags are not used.
  int32_t Lock(uint32_t flags) override;
  const uint16_t* GetIndices() const override { return m_locked; }
  uint16_t* GetIndices() override { return m_locked; }
  int32_t Unlock() override;

  IDirect3DIndexBuffer9* GetBuffer() const { return m_buffer; }
  void Reset();
  void Release();
  void DetachDevice() { m_device = nullptr; }

 private:
  IDirect3DIndexBuffer9* m_buffer = nullptr;
  uint16_t* m_locked = nullptr;
  CDirect3DDevice* m_device;
};

namespace {
[[maybe_unused]] const int32_t s_direct3DBufferTypeRegistration =
    (CDirect3DVertexBuffer::RegisterType(), CDirect3DStaticVertexBuffer::RegisterType(),
     CDirect3DDynamicVertexBuffer::RegisterType(), CDirect3DIndexBuffer::RegisterType());
}
