// What a collision mesh keeps for drawing: its reference-counted vertex and
// index buffers, the prebuilt skin batches some records carry, and the
// skeleton a skinned mesh is bound to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/math3d/matrix.h"
#include "engine/render/resources.h"

class CFrame;

// Holds one reference to a render resource: copying adds one, destruction
// and replacement release one.
template <class T>
class CBufferReference {
public:
    CBufferReference() = default;
    explicit CBufferReference(T* object) : m_object(AddReference(object)) {}
    CBufferReference(const CBufferReference& other) : m_object(AddReference(other.m_object)) {}
    CBufferReference(CBufferReference&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CBufferReference& operator=(CBufferReference other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CBufferReference() { ReleaseReference(m_object); }

    // Takes a reference to the new object first, so that replacing an object
    // by itself keeps it alive.
    void Reset(T* object = nullptr) {
        T* old = m_object;
        m_object = AddReference(object);
        ReleaseReference(old);
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// One index list of a prebuilt sub-batch.
struct CMeshDrawIndexGroup {
    int32_t material = 0;
    CBufferReference<CIndexBuffer> indexBuffer;
};

// One part of a prebuilt batch: its own vertices, its index lists and the
// skeleton nodes its blend matrices stand for. The node numbers and matrices
// are filled when the mesh is bound to a skeleton.
struct CMeshDrawSubBatch {
    std::vector<CMeshDrawIndexGroup> indexGroups;
    std::vector<std::string> boneNames;
    std::vector<int32_t> boneNodes;
    std::vector<CMatrix> boneMatrices;
    CBufferReference<CVertexBuffer> vertexBuffer;
};

// The node list a skinned mesh is bound to: nodes are numbered from 0 in
// list order. The scene database's hierarchy provides it.
class CMeshSkeleton {
public:
    virtual ~CMeshSkeleton() = default;
    virtual uint32_t GetNodeCount() const = 0;
    // The node number must be below the node count.
    virtual const std::string& GetNodeName(uint32_t node) const = 0;
    virtual CFrame& GetNodeFrame(uint32_t node) = 0;
};

// The world matrix of a frame (world rotation, position and scale), with the
// frame's world cache refreshed first when it is stale.
CMatrix GetFrameWorldMatrix(CFrame& frame);

// A prebuilt vertex as the scene file stores it (212 bytes, little-endian,
// fields in vertex-record order), read field by field.
CVertexRecord DecodeVertexRecord(const uint8_t* bytes);
inline constexpr size_t kRawVertexRecordSize = 212;
