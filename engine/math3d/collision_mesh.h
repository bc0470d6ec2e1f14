// The run-time form of one mesh of a scene database: its geometry, the face
// and edge planes that the face and sphere queries read by face number, the
// per-face materials, the render-vertex tables and the skin data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/object.h"
#include "engine/base/vector.h"
#include "engine/math3d/aligned_array.h"
#include "engine/math3d/box.h"
#include "engine/math3d/matrix.h"
#include "engine/math3d/mesh_vertex.h"
#include "engine/math3d/query_types.h"

struct CMeshRecord;
class CCollisionMesh;
class CMeshSkeleton;
class CVertexBuffer;
class CIndexBuffer;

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

// The drawing buffers of a mesh are made by the render module, which
// installs this builder: with the record, the record's prebuilt batches are
// built; without, the buffers from the mesh's own drawing tables. Until one
// is installed meshes keep their tables and have no buffers.
using CMeshBufferBuilder = void (*)(CCollisionMesh& mesh, const CMeshRecord* record);
void SetMeshBufferBuilder(CMeshBufferBuilder builder);

// Options of BuildCollisionMesh.
enum : uint32_t {
    kMeshBuildEdgePlanes = 0x01,
    kMeshBuildDrawingData = 0x02,
    kMeshBuildVertexMarks = 0x10,
};

// State flags of a collision mesh.
enum : uint32_t {
    kMeshEdgePlanes = 0x1,
    kMeshDrawingData = 0x2,
    kMeshBonesRemapped = 0x10,
    kMeshRenderVertices = 0x20,
    kMeshTexCoords = 0x100,
    kMeshBindMatrixFromRecord = 0x200,
    kMeshBoundToSkeleton = 0x400,
};

// Vertex, face and render-vertex numbers are 16-bit.
inline constexpr uint32_t kMaxMeshElements = 65536;

class CCollisionMesh {
public:
    std::string name;
    COrientedBox boundingBox;
    uint32_t stateFlags = 0;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t cornerCount = 0;
    uint32_t renderVertexCount = 0;
    uint32_t normalCount = 0;
    uint32_t groupCount = 0;
    CAlignedArray<C3DVector> vertices;
    CAlignedArray<uint8_t> vertexMarks;
    CAlignedArray<uint8_t> vertexBones;
    // For a mesh whose positions follow the nodes of a model: the number of
    // positions of each node, in node order (the runs stand one after the
    // other in the position list).
    std::vector<uint16_t> nodeRunLengths;
    CAlignedArray<uint16_t> groupFaceCounts;
    std::vector<int32_t> recordIntegers;
    CAlignedArray<CPlane> facePlanes;
    CAlignedArray<uint16_t> faceMaterials;
    CAlignedArray<uint16_t> indices;
    CAlignedArray<uint16_t> cornerRenderVertices;
    CAlignedArray<uint16_t> cornerNormalNumbers;
    CAlignedArray<CMeshTexCoord> cornerTexCoords;
    CAlignedArray<CPlane> edgePlanes;
    CAlignedArray<uint16_t> groupRenderVertexCounts;
    CAlignedArray<uint16_t> renderVertexPositions;
    CAlignedArray<uint16_t> renderVertexNormals;
    CAlignedArray<C3DVector> normals;
    std::vector<std::string> rigidBoneNames;
    CMatrix bindMatrix;
    std::vector<CMatrix> boneMatrices;
    std::vector<C3DVector> cornerNormals;
    std::vector<std::string> weightedBoneNames;
    std::vector<CMeshVertexWeights> vertexWeights;
    std::vector<int32_t> boneRemap;
    // Drawing buffers: one vertex buffer, one index buffer per material group
    // (null for a group without faces).
    CBufferReference<CVertexBuffer> vertexBuffer;
    std::vector<CBufferReference<CIndexBuffer>> indexBuffers;
    // Prebuilt batches of the record, each a list of sub-batches; a mesh that
    // has them draws from them instead of the buffers above.
    std::vector<std::vector<CMeshDrawSubBatch>> batches;

    // The face as the face queries read it: its plane, its three inward edge
    // planes (computed from the face plane when they were not built) and its
    // corners. The face number must be below the face count.
    CMeshFace GetFace(uint16_t face) const;

    // Builds the vertex buffer and the index buffers from the drawing tables
    // and drops the skin inputs, which only this needs. Nothing for a mesh
    // with prebuilt batches.
    void BuildBuffers();
    // Builds the batches and their buffers from the record's prebuilt batches.
    void BuildBatches(const CMeshRecord& record);
    // Ties the skin to the skeleton's nodes, fills the bone matrices from the
    // nodes' current world poses and builds the buffers. Nothing for an empty
    // skeleton.
    void BindSkeleton(CMeshSkeleton& skeleton);
};

// Fills a newly constructed mesh from a record. Options are the kMeshBuild*
// bits. Counts or indices out of range, tables of the wrong length and a mesh
// without faces give false and one log line, and leave the mesh empty but for
// its name and box. A degenerate face is not a failure: it gets the plane
// ((0, 0, 1), V0.z).
bool BuildCollisionMesh(const CMeshRecord& record, CCollisionMesh& mesh, uint32_t options);

// Face queries on a mesh face given by number; a face number out of range
// gives the queries' miss result.
CFlagHit IntersectSegmentFace(const C3DVector& s, const C3DVector& e, const CCollisionMesh& mesh, uint16_t face,
                              uint32_t flags);
CHitPair SweepSphereFace(const C3DVector& p0, const C3DVector& p1, float r, const CCollisionMesh& mesh,
                         uint16_t face);
CFlagHit SphereFaceContact(const C3DVector& centre, float r, const CCollisionMesh& mesh, uint16_t face,
                           uint32_t flags, float edgeTolerance);
