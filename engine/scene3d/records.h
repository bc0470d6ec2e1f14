#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/core/vector.h"

// A camera of a scene database, as read from the camera table.
struct CCameraRecord {
    std::string name;
    std::string secondName;  // carried along, not interpreted
    CQuaternion rotation;    // relative to the root frame
    C3DVector position;      // relative to the root frame
    float fieldOfView = 0.0f;  // horizontal, radians
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    uint32_t value = 1;  // carried along, not interpreted
};

#include "engine/core/frame.h"
#include "engine/render/color.h"

// A light of a scene database, as read from the light table.
struct CLightRecord {
    std::string name;
    std::string secondName;  // carried along, not interpreted
    CQuaternion rotation;    // relative to the root frame
    C3DVector position;      // relative to the root frame
    uint32_t ambient = 0;    // 0xAARRGGBB
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float range = 0.0f;         // used only when greater than 0
    float attenuation0 = 0.0f;  // each used only when not negative
    float attenuation1 = 0.0f;
    float coneAngle = 0.0f;  // radians
    float intensity = 0.0f;  // multiplies the diffuse colour
    uint32_t flags = 0;      // light type in the low five bits
};

// The run-time light built for each light record. The values below are those
// a light has before a record is applied.
struct CSceneLight {
    uint32_t flags = 1;
    CFrame frame;
    CColor ambient;
    CColor diffuse;
    CColor specular;
    float range = 1.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float coneAngle = 0.0f;
    float coneCosine = 1.0f;
    float falloff = 1.0f;
    uint32_t reserved = 0;
    std::string name;
};

#include "engine/math3d/box.h"
#include "engine/math3d/matrix.h"
#include "engine/math3d/mesh_vertex.h"
#include "engine/math3d/query_types.h"

// Records hold texture coordinates and bone weights as meshes keep them.
using CTexCoord = CMeshTexCoord;
using CVertexWeights = CMeshVertexWeights;

struct CMeshIndexGroup {
    int32_t material = 0;
    std::vector<uint16_t> indices;
};

// A prebuilt vertex of a skin partition, kept as the 212 bytes the file holds.
using CRawVertexRecord = std::array<uint8_t, 212>;

struct CMeshSubBatch {
    std::vector<CRawVertexRecord> vertices;
    std::vector<CMeshIndexGroup> indexGroups;
    std::vector<std::string> boneNames;
};

// One mesh of a scene database as the reader delivers it; a list that the
// file's version lacks is empty.
struct CMeshRecord {
    std::string name;
    COrientedBox bounds;  // in the mesh's own space
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t cornerCount = 0;  // entries of the index array
    std::vector<std::string> materialNames;
    std::vector<C3DVector> vertices;
    std::vector<uint8_t> faceMaterials;  // one per face, may be empty
    std::vector<int32_t> recordIntegers;  // carried along unread
    std::vector<uint16_t> indices;        // three per face
    std::vector<uint32_t> cornerColours;  // 0x00RRGGBB, one per corner
    std::vector<C3DVector> cornerNormals;
    std::vector<CTexCoord> cornerTexCoords;
    std::vector<uint16_t> groupFaceCounts;  // faces per material group, may be empty
    std::vector<std::string> rigidBoneNames;
    std::vector<uint8_t> vertexBones;  // one per vertex
    std::vector<uint16_t> cornerRenderVertices;
    std::vector<uint16_t> groupRenderVertexCounts;
    std::vector<uint16_t> renderVertexPositions;
    std::vector<uint16_t> renderVertexNormals;
    std::vector<C3DVector> normals;
    std::vector<CPlane> facePlanes;  // one per face, may be empty
    std::vector<CPlane> edgePlanes;  // three per face, may be empty
    uint8_t flags = 0;               // kMeshHasBindMatrix when bindMatrix is set
    std::vector<std::string> weightedBoneNames;
    std::vector<CVertexWeights> vertexWeights;  // one per vertex
    CMatrix bindMatrix;
    uint32_t batchVertexFormat = 0;
    uint32_t batchTextureWord = 0;
    std::vector<std::vector<CMeshSubBatch>> batches;

    static constexpr uint8_t kMeshHasBindMatrix = 0x10;
};
