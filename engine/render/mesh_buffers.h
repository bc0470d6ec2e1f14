// What a collision mesh keeps for drawing: its reference-counted vertex and
// index buffers, the prebuilt skin batches some records carry, and the
// skeleton a skinned mesh is bound to.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/math3d/collision_mesh.h"
#include "engine/math3d/matrix.h"
#include "engine/render/resources.h"

class CFrame;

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

// Installs the builder through which collision meshes get their drawing
// buffers (the display does when it is created).
void InstallMeshBufferBuilder();
inline constexpr size_t kRawVertexRecordSize = 212;
