// The processor-side vertex pipeline of the 3D scene manager: for one scene
// object at a time it transforms positions into camera space, classifies them
// against the view volume, culls faces, projects to screen vertices,
// generates texture coordinates, lights vertices and computes fog, leaving
// every result in arrays of its own that the draw walk then steps through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/math3d/aligned_array.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/render/color.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/records.h"

class COcclusionPyramid;
struct CModelTree;

// Flag bits of the word that ties the passes of one object together.
enum : uint32_t {
    kPassStage0Coords = 0x1,
    kPassStage1Coords = 0x2,
    kPassOrthographic = 0x200,
    kPassProjector = 0x400,
    kPassNoCulling = 0x1000,
    kPassNoProjection = 0x2000,
    kPassInside = 0x4000,
    kPassDiffuse = 0x20000,
    kPassSpecular = 0x40000,
    kPassTwoFrames = 0x80000,
    kPassTransform = 0x100000,
    kPassClassifyBox = 0x200000,
    kPassLight = 0x400000,
    kPassSpecularLight = 0x800000,
    kPassDeforming = 0x1000000,
    kPassOcclusion = 0x2000000,
    kPassKeepColours = 0x10000000,
};

// Bits of the object's state flags that the passes read.
enum : uint32_t {
    kObjectTwoFrames = 0x10,
    kObjectLit = 0x20,
    kObjectSecondCoords = 0x100,
};

// Position codes: the camera's clip bits, plus the mark of a position that a
// visible face uses. A face code is 0x40 when the face is hidden, else the OR
// of its corners' clip bits.
enum : uint8_t {
    kCodeClipMask = 0x3F,
    kCodeHidden = 0x40,
    kCodeUsed = 0x80,
};

// A mode or setting that is switched off.
inline constexpr int32_t kModeOff = 0x10000000;

struct CFloat4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct CUV {
    float u = 0.0f, v = 0.0f;
};

// What the lighting pass prepares of one light for the current object.
struct CLightWork {
    C3DVector position;
    float spare = 0.0f;
    C3DVector direction;  // from the surface towards the light
    uint32_t flags = 0;
    CColor litDiffuse{0.0f, 0.0f, 0.0f, 1.0f};
    CColor litSpecular{0.0f, 0.0f, 0.0f, 1.0f};
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    CColor ambient{0.0f, 0.0f, 0.0f, 1.0f};
    CColor diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    CColor specular{0.0f, 0.0f, 0.0f, 1.0f};
    float p4 = 0.0f;
    float cosCone = 0.0f;
};

class CSceneRenderer {
public:
    CSceneRenderer(uint32_t positions, uint32_t faces, uint32_t lightRecords);
    CSceneRenderer(const CSceneRenderer&) = delete;
    CSceneRenderer& operator=(const CSceneRenderer&) = delete;

    // Reallocates every group whose count differs, filled with its initial
    // value, and stores the four counts.
    void Resize(uint32_t positions, uint32_t faces, uint32_t litVertices, uint32_t lightRecords);
    // Grows the counts in steps of 2048 so that the object fits.
    void Reserve(const CCollisionMesh& object);
    void AddLight(CSceneLight* light);
    void RemoveLight(CSceneLight* light);
    void ClearLights() { lights.clear(); }
    // Resets the per-object settings.
    void EndObject();

    // The passes of one object, in the order the draw entry runs them.
    void Prepare(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t& flags);
    void Transform(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    void TransformTwoFrames(CCamera& camera, CFrame& frame, const CCollisionMesh& object);
    // The entry of a mesh whose positions follow the nodes of a model, one
    // run of positions per node (the object's run lengths, in node order).
    void PrepareNodeRuns(CCamera& camera, CModelTree& model, const CCollisionMesh& object, uint32_t& flags);
    void TransformNodeRuns(CCamera& camera, CModelTree& model, const CCollisionMesh& object);
    void CullFaces(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    void Project(CCamera& camera, const CCollisionMesh& object, uint32_t flags);
    uint8_t* SelectFaceCodes(const CCollisionMesh& object);
    bool OcclusionTest(CCamera& camera, const CRelativeTransform& toCamera, const COrientedBox& bounds) const;
    // Hides the single faces whose screen rectangle the occlusion pyramid
    // reports as not visible (or, with clipped positions, that miss the
    // viewport); nothing without an occlusion buffer.
    void OccludeFaces(CCamera& camera, const CCollisionMesh& object);
    uint32_t GenerateTexCoords(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    void ComputeVertexNormals(const CCollisionMesh& object);
    void PrepareLights(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    uint32_t* LightVertices(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    uint32_t* SpecularVertices(CCamera& camera, CFrame& frame, const CCollisionMesh& object, uint32_t flags);
    uint32_t UseColours() const { return colourMode == 1 ? kPassDiffuse : 0u; }
    uint32_t FogVertices(const CCollisionMesh& object);

    // Fog limits as reciprocal camera depths; start is the nearer (larger).
    void SetFog(float start, float end) {
        fogStart = start;
        fogEnd = end;
        fogScale = start != end ? 255.0f / (start - end) : 0.0f;
    }

    uint32_t positionCount = 0, faceCount = 0, litVertexCount = 0, lightRecordCount = 0;

    CAlignedArray<CFloat4> viewPositions;
    CAlignedArray<CFloat4> screenVertices;
    CAlignedArray<uint8_t> positionCodes;
    CAlignedArray<uint8_t> faceCodes;
    CAlignedArray<uint8_t> maskedFaceCodes;
    uint8_t* currentFaceCodes = nullptr;
    CAlignedArray<CFloat4> faceNormals;
    C3DVector eyePosition;
    C3DVector viewDirection;
    CAlignedArray<CFloat4> vertexNormals;
    std::vector<C3DMaterial*> materials;
    std::vector<CSceneLight*> lights;
    std::vector<CLightWork> lightRecords;
    CAlignedArray<uint32_t> diffuseColours;
    uint32_t* currentDiffuse = nullptr;
    CAlignedArray<uint32_t> specularColours;
    uint32_t* currentSpecular = nullptr;
    int32_t stageMode[2] = {0, kModeOff};
    const CUV* stageSource[2] = {nullptr, nullptr};
    CUV stageOffset[2];
    CUV stageScale[2];
    CAlignedArray<CUV> stageCoords[2];
    const CUV* stageResult[2] = {nullptr, nullptr};
    int32_t colourMode = kModeOff;
    int32_t specularMode = kModeOff;
    uint32_t anyClip = 0;
    uint32_t allClip = 0;
    COcclusionPyramid* occlusionBuffer = nullptr;
    const uint8_t* faceMask = nullptr;
    float fogStart = 0.0f, fogEnd = 0.0f, fogScale = 0.0f;

private:
    // Camera-space position and clip code of one position.
    uint8_t Classify(CCamera& camera, const C3DVector& v) const;
    // Visits each material slot that has a material with the run of lit
    // vertices [begin, end) it owns, limited to the first lit vertices.
    template <typename Visit>
    void ForEachLitSlot(const CCollisionMesh& object, size_t lit, Visit&& visit) const {
        const size_t slots = std::min(size_t(object.groupRenderVertexCounts.size()), materials.size());
        size_t u = 0;
        for (size_t s = 0; s < slots; ++s) {
            const size_t end = std::min(lit, u + object.groupRenderVertexCounts[s]);
            if (materials[s]) visit(materials[s], u, end);
            u = end;
        }
    }
    // The position and normal that light lit vertex u, in camera space for
    // a deforming object, else in the object's space.
    void LitVertex(const CCollisionMesh& object, size_t u, bool deforming, C3DVector& position,
                   C3DVector& normal) const;
    void ApplyClip(CCamera& camera, const CRelativeTransform& t, const CCollisionMesh& object, uint32_t from,
                   uint32_t to);
};

float FastSqrt(float x);
float FastInvSqrt(float x);
C3DVector FastNormalize(const C3DVector& v);
// 0xAARRGGBB with each component truncated and limited to 0..255.
uint32_t PackColour255(const CColor& c);
