#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"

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

#include "engine/base/frame.h"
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
    uint32_t version = 0;  // record version of the last form read
    std::string name;
    std::string secondName;  // carried along, not interpreted
    COrientedBox bounds;     // in the mesh's own space
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t cornerCount = 0;  // entries of the index array
    std::vector<std::string> materialNames;
    std::vector<C3DVector> vertices;
    std::vector<uint32_t> vertexWords;   // carried along, not interpreted
    std::vector<uint8_t> faceMaterials;  // one per face, may be empty
    std::vector<int32_t> recordIntegers;  // copied by the collision builder
    std::vector<uint16_t> indices;        // three per face
    std::vector<uint32_t> cornerColours;  // 0x00RRGGBB, one per corner
    std::vector<C3DVector> cornerNormals;
    std::vector<CTexCoord> cornerTexCoords;
    std::vector<CTexCoord> secondTexCoords;  // carried along, not interpreted
    std::vector<CTexCoord> thirdTexCoords;   // carried along, not interpreted
    std::vector<uint32_t> extraWords;        // carried along, not interpreted
    std::vector<uint16_t> extraShorts;       // carried along, not interpreted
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
    uint8_t flags = 0;               // kMeshHasBindMatrix when bindMatrix is set; not stored
    std::vector<std::string> weightedBoneNames;
    std::vector<CVertexWeights> vertexWeights;  // one per vertex
    CMatrix bindMatrix;
    uint32_t batchVertexFormat = 0;
    uint32_t batchTextureWord = 0;
    std::vector<std::vector<CMeshSubBatch>> batches;

    static constexpr uint8_t kMeshHasBindMatrix = 0x10;
};

// One node of a scene's hierarchy; children name their parent.
struct CNodeRecord {
    uint32_t version = 0;
    std::string name;
    std::string user;  // "skeleton" marks a skeleton node
    std::string meshName;    // entry of the mesh table shown, empty for none
    std::string parentName;  // empty for a root node
    CQuaternion rotation;
    C3DVector position;
    float scale = 1.0f;
    uint32_t flags = 0;  // 1 marks a skeleton node
    std::vector<uint32_t> words;
    std::vector<std::array<uint8_t, 8>> pairs;  // raw 8-byte records
    std::vector<std::string> names;
    std::vector<uint16_t> shorts;
};

// Material flag bits.
enum : uint32_t {
    kMaterialOpacity = 0x01,
    kMaterialAdditive = 0x02,
    kMaterialSubstractive = 0x04,
    kMaterialTile = 0x08,
    kMaterialClamp = 0x10,
    kMaterialMirror = 0x20,
};

struct CMaterialRecord {
    uint32_t version = 0;
    std::string name;
    std::string secondName;   // carried along, not interpreted
    std::string textureName;  // empty for none
    std::array<std::string, 4> otherNames;  // carried along, not interpreted
    // The four colour words 0xAARRGGBB, in file order.
    uint32_t ambient = 0;
    uint32_t diffuse = 0;  // its alpha is replaced by the opacity at conversion
    uint32_t emissive = 0;
    uint32_t specular = 0;
    float power = 0.0f;
    float transparency = 0.0f;  // 0 opaque, 1 fully transparent
    uint32_t flags = 0;
    float lastFloat = 0.0f;  // 1.0 for records older than the field
};

// Keys of an animation record; frames are frame numbers of the file.
struct CSplineRotationKey {
    uint32_t frame = 0;
    CQuaternion value;
    CQuaternion tangentIn;
    CQuaternion tangentOut;
    uint32_t word = 0;
    float params[5] = {0, 0, 0, 0, 0};
};

struct CSplineScaleKey {
    uint32_t frame = 0;
    C3DVector value;
    float params[5] = {0, 0, 0, 0, 0};
};

struct CSplinePositionKey {
    uint32_t frame = 0;
    C3DVector value;
    C3DVector tangentIn;
    C3DVector tangentOut;
    float params[5] = {0, 0, 0, 0, 0};
};

struct CMorphKey {
    std::string target;
    uint32_t frame = 0;
    std::vector<C3DVector> positions;
    float params[5] = {0, 0, 0, 0, 0};
};

struct CAnimationEvent {
    uint32_t frame = 0;
    std::string name;
};

struct CLinearRotationKey {
    uint32_t frame = 0;
    CQuaternion value;
};

struct CLinearVectorKey {
    uint32_t frame = 0;
    C3DVector value;
};

// The keys of one animated node.
struct CAnimationRecord {
    uint32_t version = 0;
    std::string name;        // the node driven
    std::string secondName;  // carried along, not interpreted
    uint32_t frameCount = 0;
    std::vector<CSplineRotationKey> splineRotationKeys;
    std::vector<CSplineScaleKey> splineScaleKeys;
    std::vector<CSplinePositionKey> splinePositionKeys;
    std::vector<CMorphKey> morphKeys;
    std::vector<CAnimationEvent> events;
    std::vector<CLinearRotationKey> linearRotationKeys;
    std::vector<CLinearVectorKey> linearScaleKeys;
    std::vector<CLinearVectorKey> linearPositionKeys;
};

// Read, kept and written; interpreted nowhere.
struct CExtraParameterRecord {
    uint32_t version = 0;
    std::array<std::string, 3> names;
    uint32_t firstWord = 0;
    float floats[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t secondWord = 0;
    float lastFloat = 0.0f;
};

// Read, kept and written; interpreted nowhere.
struct CExtraBoxRecord {
    uint32_t word = 0;
    std::array<std::string, 4> names;
    COrientedBox box;
};
