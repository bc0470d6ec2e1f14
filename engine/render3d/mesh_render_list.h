// The per-view list through which the 3D items and the fixed views draw the
// meshes of a scene: current camera, up to eight lights, and a queue of
// deferred draw entries sorted by depth. The device does transformation and
// lighting; meshes with device buffers are drawn from them, the others in
// immediate mode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/frame.h"
#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/matrix.h"
#include "engine/math3d/mesh_vertex.h"
#include "engine/render/resources.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/records.h"

// A prebuilt hardware batch of one material slot.
struct CRenderBatch {
    CVertexBuffer* vertexBuffer = nullptr;                   // not owned
    std::vector<std::pair<int32_t, CIndexBuffer*>> primitives;  // {kind, indices}, not owned
    std::vector<float> boneWeights;       // non-empty when the batch is skinned
    std::vector<uint32_t> boneIndices;    // into the skeleton's node list
    std::vector<CMatrix> boneOffsets;     // one per bone index
};

// One material slot of a mesh: its faces are consecutive in the face order.
struct CRenderSlot {
    uint16_t faceCount = 0;
    C3DMaterial* material = nullptr;       // not owned
    CIndexBuffer* indexBuffer = nullptr;   // this slot's faces only; not owned
    std::vector<CRenderBatch> batches;
};

// Mesh flag read by the list.
inline constexpr uint32_t kRenderMeshSkinned = 0x400;

// What the list reads of a drawable mesh.
struct CRenderMesh {
    COrientedBox bounds;                            // centre first
    uint32_t flags = 0;
    std::vector<CRenderSlot> slots;
    CVertexBuffer* staticVertexBuffer = nullptr;    // not owned
    std::vector<C3DVector> positions;
    std::vector<uint16_t> cornerPositions;          // three per face
    std::vector<CMeshTexCoord> cornerTexCoords;     // per corner, or empty
    std::vector<C3DVector> cornerNormals;           // per corner, or empty
    std::vector<uint8_t> vertexBones;               // per position, or empty
    std::vector<CMatrix> boneOffsets;

    bool HasBatches() const {
        for (const CRenderSlot& slot : slots)
            if (!slot.batches.empty()) return true;
        return false;
    }
};

// One node of a scene or skeleton, in list order.
struct CRenderNode {
    CFrame* frame = nullptr;     // not owned
    std::string name;
    CRenderMesh* mesh = nullptr; // not owned; null for a node without a mesh
};

struct CRenderScene {
    std::vector<CRenderNode> nodes;
};

class COcclusionPyramid;

// The deferral test of materials: blended materials (translucent, additive,
// subtractive, or with a texture's alpha) wait until Flush, so that they are
// drawn after the opaque ones, farthest first.
bool IsMaterialDeferred(const C3DMaterial* material);
// Whether faces of the material hide what lies behind them: neither blended
// nor alpha-tested. Faces without a material are drawn opaque.
bool IsOccludingMaterial(const C3DMaterial* material);

class CMeshRenderList {
public:
    struct DrawEntry {
        float key = 0.0f;
        int32_t part = 0;
        int32_t faceCount = 0;
        int32_t firstFace = 0;
        const CRenderMesh* mesh = nullptr;
        const CRenderScene* skin = nullptr;
        const C3DMaterial* material = nullptr;
        CMatrix world;
    };

    CMeshRenderList();
    ~CMeshRenderList();
    CMeshRenderList(const CMeshRenderList&) = delete;
    CMeshRenderList& operator=(const CMeshRenderList&) = delete;

    void CreateBuffers();
    void ReleaseBuffers();
    void SetCamera(CCamera* camera);
    void AddLight(CSceneLight* light);
    void RemoveLight(CSceneLight* light);
    void ClearLights();
    void SetupLights();
    void ClearQueue();
    void DrawScene(const CRenderScene& scene, bool namedOnly);
    void DrawSkinnedScene(const CRenderScene& skeleton, const CRenderScene& scene);
    void DrawSkinnedNode(CFrame& frame, const CRenderScene& skeleton, const CRenderMesh& mesh);
    void DrawNode(CFrame& frame, const CRenderMesh& mesh, const CRenderScene* skeleton);
    void DrawMeshPart(const CRenderMesh& mesh, int32_t slot, int32_t faceCount, int32_t firstFace,
                      const CRenderScene* skeleton);
    void ApplyMaterial(const C3DMaterial* material);
    void Flush();

    // Adds a draw entry to the queue (what DrawNode does for deferred slots).
    void Queue(const DrawEntry& entry) { entries.push_back(entry); }
    // The sort key of a node's mesh: the camera-space depth of the mesh
    // centre over the camera's scale; 0 without a camera.
    float DepthKey(CFrame& frame, const CRenderMesh& mesh) const;

    // The depth pyramid of the frame being drawn, or null. While one is set,
    // every list draws the opaque faces of the rigid meshes it draws into it
    // as seen by its camera, so that the lens flares drawn after the scene
    // know what stands in front of their light.
    static void SetFrameOccluders(COcclusionPyramid* pyramid) { s_occluders = pyramid; }
    static COcclusionPyramid* GetFrameOccluders() { return s_occluders; }

    CCamera* camera = nullptr;
    std::vector<DrawEntry> entries;
    std::vector<DrawEntry*> order;
    CVertexBuffer* vertexBuffer = nullptr;  // one reference held
    std::vector<CSceneLight*> lights;
    uint8_t materialsEnabled = 1;

private:
    // Draws faces [first, first + count) of a rigid mesh into the frame's
    // pyramid; faces with a corner at or before the near plane hide nothing.
    void DrawOccluders(CFrame& frame, const CRenderMesh& mesh, int32_t first, int32_t count) const;

    static inline COcclusionPyramid* s_occluders = nullptr;
};

// The world matrix of a frame, its world cache refreshed when stale.
CMatrix FrameWorldMatrix(CFrame& frame);
