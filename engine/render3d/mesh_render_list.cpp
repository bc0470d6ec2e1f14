/*
 * Draws the meshes of render scenes through the device's fixed-function state and holds their
 * blended parts for a second pass sorted by depth. SetCamera sets the view and projection matrices
 * and names the camera used for culling, depth keys and occluders. The light list is loaded into
 * the device slots at the start of each drawing pass. DrawScene and DrawSkinnedScene pass each
 * node to DrawNode, which draws opaque slots at once, rasterizes occluding ones into the shared
 * occlusion pyramid and stores blended slots as depth-keyed entries. Flush draws the stored
 * entries farthest first but leaves them stored; ClearQueue empties them.
 */
#include "engine/render3d/mesh_render_list.h"

#include <algorithm>

#include "engine/math3d/relative.h"
#include "engine/math3d/rotation.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/render3d/occlusion_pyramid.h"

namespace {

constexpr int32_t kMatrixBlendWorld = kMatrixPalette0;
constexpr int32_t kDeviceLights = kLightCount;
constexpr uint32_t kBufferVertices = 1024;
constexpr uint32_t kBlendVertexFormat = 0x2211;
constexpr uint32_t kOneTwoFloatSet = 2;
constexpr float kLightRange = 10000000.0f;
constexpr uint32_t kClassifyOutside = 0x40;

// Engine blend factors and operations.
constexpr int32_t kFactorOne = 1;
constexpr int32_t kFactorSourceAlpha = 7;
constexpr int32_t kFactorInverseSourceAlpha = 9;
constexpr int32_t kBlendAdd = 0;
constexpr int32_t kBlendSubtract = 1;
constexpr int32_t kCompareGreaterEqual = 4;
// Texture combine arguments and operations.
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kOpSelectArg2 = 2;
constexpr int32_t kOpModulate = 3;

// An empty name, or one starting with an ASCII letter or digit, is shown; a name starting with any
// other character, such as "_", is skipped by the filters that use this.
bool IsShownName(const std::string& name) {
    if (name.empty()) return true;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Maps a 0..1 component to a byte by truncation: 0.5 gives 127, 1.2 clamps to 255, and NaN fails
// the comparison and gives 0.
uint32_t PackComponent(float c) {
    const float scaled = c * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // negative or not a number
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

CColor32 PackDiffuse(const CColor& c) {
    return CColor32(PackComponent(c.red), PackComponent(c.green), PackComponent(c.blue), PackComponent(c.alpha));
}

// Node i of a scene, when there is one.
const CRenderNode* NodeAt(const CRenderScene& scene, uint32_t index) {
    // Bounds-checked lookup, so a batch's bone index past the skeleton falls back to the default
    // matrix instead of reading outside it.
    return index < scene.nodes.size() ? &scene.nodes[index] : nullptr;
}

}  // namespace

// A material is drawn in the sorted second pass when it is translucent (alpha below 1), additive
// or subtractive, or has a texture with an alpha channel and no kMaterialNoAutoBlend.
// ApplyMaterial turns on blending for the same cases. A null material is never deferred.
bool IsMaterialDeferred(const C3DMaterial* m) {
    if (!m) return false;
    if (m->diffuse.alpha < 1.0f || (m->flags & (kMaterialAdditive | kMaterialSubstractive))) return true;
    const CTexture* texture = m->texture ? m->texture->deviceTexture : nullptr;
    return texture && texture->m_format.Has(PF_ALPHA) && !(m->flags & kMaterialNoAutoBlend);
}

bool IsOccludingMaterial(const C3DMaterial* m) {
    // Only surfaces drawn solid and without alpha testing hide what is behind them; an
    // alpha-tested surface may have holes. A null material counts as occluding.
    return !IsMaterialDeferred(m) && !(m && (m->flags & kMaterialOpacity));
}

CMatrix FrameWorldMatrix(CFrame& frame) {
    // Refreshes the frame's cached world pose first, so the matrix reflects any pending change to
    // it or its parents.
    if (!frame.m_worldValid) frame.UpdateWorld();
    CMatrix3x3 rotation;
    rotation.SetQuaternion(frame.m_worldRotation);
    return CMatrix(rotation, frame.m_worldPosition, frame.m_worldScale);
}

CMeshRenderList::CMeshRenderList() {
    // Room for a typical frame's entries, so the vectors need not grow while nodes are queued.
    entries.reserve(128);
    order.reserve(128);
}

CMeshRenderList::~CMeshRenderList() { ReleaseBuffers(); }

void CMeshRenderList::CreateBuffers() {
    // The new buffer is referenced before the old one is released, then replaces it. It serves the
    // immediate-mode path for skinned meshes.
    CVertexBuffer* created =
        CDisplay::CreateVertexBuffer(kBufferVertices, CVertexFormat(kBlendVertexFormat, kOneTwoFloatSet),
                                     CVertexBuffer::kDynamic);
    AddReference(created);
    ReleaseBuffers();
    vertexBuffer = created;
}

void CMeshRenderList::ReleaseBuffers() {
    if (vertexBuffer) ReleaseReference(vertexBuffer);
    vertexBuffer = nullptr;
}

void CMeshRenderList::SetCamera(CCamera* newCamera) {
    camera = newCamera;
    if (!camera) return;
    // The view matrix is the inverse of the camera frame's world matrix. A null camera leaves the
    // device matrices as they were and turns off culling, depth keys and occluders.
    SetMatrix(kMatrixView, FrameWorldMatrix(camera->m_frame).Invert());
    SetMatrix(kMatrixProjection, camera->GetProjectionMatrix());
}

void CMeshRenderList::AddLight(CSceneLight* light) { lights.push_back(light); }

void CMeshRenderList::RemoveLight(CSceneLight* light) {
    const auto found = std::find(lights.begin(), lights.end(), light);
    if (found != lights.end()) lights.erase(found);
}

void CMeshRenderList::ClearLights() { lights.clear(); }

void CMeshRenderList::SetupLights() {
    if (lights.empty()) {
        SetLighting(false);
        return;
    }
    // The device has eight slots; lights beyond them are not loaded.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(lights.size(), kDeviceLights));
    for (int32_t i = 0; i < count; ++i) {
        CSceneLight* light = lights[i];
        // A null entry disables its slot but keeps the slots of the lights after it in place.
        if (!light) {
            EnableLight(i, false);
            continue;
        }
        EnableLight(i, true);
        int32_t type = 0;
        if (light->flags & 0x2) type = 2;
        if (light->flags & 0x8) type += 1;
        if (light->flags & 0x10) type += 4;
        if (light->flags & 0x7000) type += 0x10;
        SetLight(i, type, light->ambient, light->diffuse, light->specular, light->range, light->attenuation0,
                 light->attenuation1, kLightRange, 0.0f, 0.0f, 0.0f);
        // The light sits at its frame's origin in root space, and points along the frame's world
        // +z axis.
        const C3DVector position = light->frame.TransformToRoot(C3DVector(0.0f, 0.0f, 0.0f));
        SetLightPosition(i, position.x, position.y, position.z);
        CMatrix3x3 rotation;
        rotation.SetQuaternion(light->frame.m_worldRotation);
        const C3DVector direction = rotation.TransformVector(C3DVector(0.0f, 0.0f, 1.0f));
        SetLightDirection(i, direction.x, direction.y, direction.z);
    }
    // Slots past the list are disabled, so lights loaded by an earlier, longer list do not stay
    // lit.
    for (int32_t i = count; i < kDeviceLights; ++i) EnableLight(i, false);
    SetLighting(true);
}

void CMeshRenderList::ClearQueue() { entries.clear(); }

void CMeshRenderList::DrawScene(const CRenderScene& scene, bool namedOnly) {
    PushRenderState(false);
    SetupLights();
    for (const CRenderNode& node : scene.nodes) {
        if (!node.mesh || !node.frame) continue;
        if (namedOnly && !IsShownName(node.name)) continue;
        if (camera) {
            const CRelativeTransform toCamera = ComputeRelativeTransform(&camera->m_frame, node.frame, kRelativeFull);
            // Nodes whose bounds the camera classes as fully outside are skipped; without a camera
            // everything is drawn.
            if (camera->ClassifyBox(toCamera, node.mesh->bounds) & kClassifyOutside) continue;
        }
        DrawNode(*node.frame, *node.mesh, nullptr);
    }
    PopRenderState();
}

void CMeshRenderList::DrawSkinnedScene(const CRenderScene& skeleton, const CRenderScene& scene) {
    PushRenderState(false);
    SetupLights();
    for (const CRenderNode& node : scene.nodes) {
        // Skinned scenes always filter names and are not culled. Meshes flagged as skinned get
        // their bone palette first; others still get the skeleton, which only batches with bone
        // weights use.
        if (!node.mesh || !node.frame || !IsShownName(node.name)) continue;
        if (node.mesh->flags & kRenderMeshSkinned)
            DrawSkinnedNode(*node.frame, skeleton, *node.mesh);
        else
            DrawNode(*node.frame, *node.mesh, &skeleton);
    }
    PopRenderState();
}

void CMeshRenderList::DrawSkinnedNode(CFrame& frame, const CRenderScene& skeleton, const CRenderMesh& mesh) {
    // Batched meshes set their palette per batch in DrawMeshPart, so the palette is set here only
    // for the other paths.
    if (!mesh.HasBatches()) {
        SetBlendMatrixCount(static_cast<int32_t>(mesh.boneOffsets.size()));
        // Skeleton nodes beyond the mesh's offsets have nothing to pose.
        const size_t count = std::min(mesh.boneOffsets.size(), skeleton.nodes.size());
        for (size_t j = 0; j < count; ++j) {
            CFrame* bone = skeleton.nodes[j].frame;
            // A bone with no frame gets the default matrix. Each palette entry is the bone's world
            // matrix times the mesh's offset for that bone.
            const CMatrix world = bone ? FrameWorldMatrix(*bone) : CMatrix();
            SetMatrix(kMatrixBlendWorld + static_cast<int32_t>(j), world.Multiply(mesh.boneOffsets[j]));
        }
    }
    DrawNode(frame, mesh, &skeleton);
}

float CMeshRenderList::DepthKey(CFrame& frame, const CRenderMesh& mesh) const {
    if (!camera) return 0.0f;
    if (!frame.m_worldValid) frame.UpdateWorld();
    CMatrix3x3 rotation;
    rotation.SetQuaternion(frame.m_worldRotation);
    // The bounds centre is taken to world space by scaling, rotating and then translating.
    const C3DVector centre =
        rotation.TransformVector(mesh.bounds.centre * frame.m_worldScale) + frame.m_worldPosition;
    CFrame& eye = camera->m_frame;
    if (!eye.m_worldValid) eye.UpdateWorld();
    CMatrix3x3 eyeRotation;
    eyeRotation.SetQuaternion(eye.m_worldRotation);
    // The transposed rotation undoes the camera's rotation, and the result is divided by the
    // camera's scale. A centre 10 units ahead with camera scale 2 gives a key of 5; a scale of 0
    // leaves it at 10 rather than divide by zero.
    const C3DVector local = eyeRotation.TransposeTransform(centre - eye.m_worldPosition);
    return eye.m_worldScale != 0.0f ? local.z / eye.m_worldScale : local.z;
}

void CMeshRenderList::DrawNode(CFrame& frame, const CRenderMesh& mesh, const CRenderScene* skeleton) {
    const CMatrix world = FrameWorldMatrix(frame);
    SetMatrix(kMatrixWorld, world);
    int32_t first = 0;
    // First accumulates face counts: with slots of 4 and 6 faces, the second slot starts at face
    // 4, which is corner 12.
    for (size_t s = 0; s < mesh.slots.size(); ++s) {
        const CRenderSlot& slot = mesh.slots[s];
        const int32_t n = slot.faceCount;
        // Blended slots wait for the opaque ones and are drawn farthest first
        // by Flush; skinned slots drawn vertex by vertex need the bone
        // matrices set for them now, and are drawn at once.
        const bool posedNow = !mesh.vertexBones.empty() && !mesh.HasBatches();
        // Deferred slots keep their own copy of the world matrix, but only pointers to the mesh,
        // skeleton and material, which must stay alive until Flush.
        if (IsMaterialDeferred(slot.material) && !posedNow) {
            DrawEntry entry;
            entry.key = DepthKey(frame, mesh);
            entry.part = static_cast<int32_t>(s);
            entry.faceCount = n;
            entry.firstFace = first;
            entry.mesh = &mesh;
            entry.skin = skeleton;
            entry.material = slot.material;
            entry.world = world;
            entries.push_back(entry);
        } else {
            // The push and pop undo this slot's material state before the next slot.
            PushRenderState(false);
            ApplyMaterial(slot.material);
            DrawMeshPart(mesh, static_cast<int32_t>(s), n, first, skeleton);
            PopRenderState();
            if (s_occluders && IsOccludingMaterial(slot.material)) DrawOccluders(frame, mesh, first, n);
        }
        first += n;
    }
}

void CMeshRenderList::DrawOccluders(CFrame& frame, const CRenderMesh& mesh, int32_t first, int32_t count) const {
    // Skinned vertices move with their bones: their stored positions are not
    // where the faces are drawn.
    if (!camera || !mesh.vertexBones.empty() || (mesh.flags & kRenderMeshSkinned) || first < 0 || count <= 0) return;
    const CRelativeTransform toCamera = ComputeRelativeTransform(&camera->m_frame, &frame, kRelativeFull);
    // The corner range is clamped to the table: first 4 and count 2 cover corners 12 to 17.
    const size_t end = std::min(3u * (static_cast<size_t>(first) + static_cast<size_t>(count)),
                                mesh.cornerPositions.size());
    for (size_t c = 3u * static_cast<size_t>(first); c + 3 <= end; c += 3) {
        C3DVector screen[3];
        bool drawn = true;
        for (size_t k = 0; k < 3 && drawn; ++k) {
            const uint16_t p = mesh.cornerPositions[c + k];
            // A position index past the table ends the whole mesh, not just the triangle.
            if (p >= mesh.positions.size()) return;
            const C3DVector v =
                toCamera.rotation.TransformVector(mesh.positions[p]) + toCamera.translation;
            // A triangle with any corner at or behind the near plane is left out of the pyramid
            // rather than projected.
            drawn = v.z > camera->m_near;
            if (drawn) screen[k] = camera->Project(v);
        }
        if (drawn) s_occluders->DrawTriangle(screen[0], screen[1], screen[2]);
    }
}

void CMeshRenderList::DrawMeshPart(const CRenderMesh& mesh, int32_t slotIndex, int32_t faceCount, int32_t firstFace,
                                   const CRenderScene* skeleton) {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= mesh.slots.size() || faceCount <= 0) return;
    const CRenderSlot& slot = mesh.slots[slotIndex];

    // Batched path: each batch has its own vertex buffer, its own bone palette drawn from the
    // skeleton by index and one index list per primitive kind. The whole batch list of the slot is
    // drawn, whatever the face count.
    if (mesh.HasBatches()) {
        for (const CRenderBatch& batch : slot.batches) {
            if (!batch.vertexBuffer) continue;
            SetStreamSource(0, batch.vertexBuffer);
            if (!batch.boneWeights.empty() && skeleton) {
                SetBlendMatrixCount(static_cast<int32_t>(batch.boneIndices.size()));
                for (size_t j = 0; j < batch.boneIndices.size(); ++j) {
                    const CRenderNode* bone = NodeAt(*skeleton, batch.boneIndices[j]);
                    const CMatrix world = bone && bone->frame ? FrameWorldMatrix(*bone->frame) : CMatrix();
                    const CMatrix offset = j < batch.boneOffsets.size() ? batch.boneOffsets[j] : CMatrix();
                    SetMatrix(kMatrixBlendWorld + static_cast<int32_t>(j), world.Multiply(offset));
                }
            } else {
                SetBlendMatrixCount(0);
            }
            for (const auto& [kind, indices] : batch.primitives) {
                if (!indices) continue;
                SetIndices(indices, 0);
                SetPrimitive(kind, indices->m_indexCount);
                DrawPrimitives();
            }
        }
        return;
    }

    // Static path: the slot's own index buffer holds its faces, drawn as 3 × faceCount indices.
    if (mesh.staticVertexBuffer) {
        if (!slot.indexBuffer) return;
        SetStreamSource(0, mesh.staticVertexBuffer);
        SetIndices(slot.indexBuffer, 0);
        SetPrimitive(kPrimitiveTriangles, 3u * static_cast<uint32_t>(faceCount));
        DrawPrimitives();
        return;
    }

    // Immediate mode. Corners past the tables, or position indices past the
    // positions, end the draw rather than read outside the mesh.
    const size_t firstCorner = 3u * static_cast<size_t>(std::max(firstFace, 0));
    const size_t cornerEnd = std::min(firstCorner + 3u * static_cast<size_t>(faceCount), mesh.cornerPositions.size());
    const bool useTex = !mesh.cornerTexCoords.empty();
    const bool useNormals = !mesh.cornerNormals.empty();
    const bool skinned = !mesh.vertexBones.empty();
    // Skinned vertices go through the list's dynamic buffer so they can carry blend weights; it is
    // detached again after End.
    if (skinned) SetImmediateVertexBuffer(vertexBuffer);
    Begin(kPrimitiveTriangles);
    for (size_t c = firstCorner; c < cornerEnd; ++c) {
        const uint16_t p = mesh.cornerPositions[c];
        if (p >= mesh.positions.size()) break;
        if (useTex && c < mesh.cornerTexCoords.size())
            TexCoord(0, mesh.cornerTexCoords[c].u, mesh.cornerTexCoords[c].v);
        if (useNormals && c < mesh.cornerNormals.size()) {
            const C3DVector& n = mesh.cornerNormals[c];
            Normal(n.x, n.y, n.z);
        }
        if (skinned) {
            // Each skinned vertex follows a single bone at full weight. A vertex with no bone
            // entry uses bone 0.
            BlendWeight(0, 1.0f, p < mesh.vertexBones.size() ? mesh.vertexBones[p] : 0);
            BlendWeight(1, 0.0f, 0);
        }
        const C3DVector& v = mesh.positions[p];
        Vertex(v.x, v.y, v.z);
    }
    End();
    if (skinned) SetImmediateVertexBuffer(nullptr);
}

void CMeshRenderList::ApplyMaterial(const C3DMaterial* m) {
    // With no material, or with materials turned off, the current state is left as it is. Callers
    // push the render state first, so everything set here is undone by their pop.
    if (!m || !materialsEnabled) return;
    SetColorOverride(false);
    SetConstantColor(m->diffuse);
    Color(PackDiffuse(m->diffuse));
    SetMaterial(m->ambient, m->diffuse, m->specular, m->emissive, m->power);
    SetTextureCombine(0, kArgTexture, kOpSelectArg2, kArgCurrent, kArgTexture, kOpSelectArg2, kArgCurrent);
    if (m->flags & kMaterialColorOverride) SetColorOverride(true);
    if (m->flags & kMaterialTwoSided) SetCullMode(0);
    // An untextured material drawn without any lights gets the colour override.
    if (!m->texture && lights.empty()) SetColorOverride(true);
    if (m->diffuse.alpha < 1.0f) {
        SetBlend(true);
        SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
    }
    // Checked after the alpha test, so an additive or subtractive blend function replaces the
    // translucent one.
    if (m->flags & kMaterialAdditive) {
        SetBlend(true);
        SetBlendFunc(kFactorOne, kBlendAdd, kFactorOne);
    } else if (m->flags & kMaterialSubstractive) {
        SetBlend(true);
        SetBlendFunc(kFactorOne, kBlendSubtract, kFactorOne);
    }
    if (m->flags & kMaterialOpacity) {
        // Alpha testing keeps only pixels with alpha of at least 0.5.
        SetAlphaTest(true);
        SetAlphaFunc(kCompareGreaterEqual, 0.5f);
    }
    if (m->texture) {
        CTexture* texture = m->texture->deviceTexture;
        if (texture && texture->m_format.Has(PF_ALPHA) && !(m->flags & kMaterialNoAutoBlend)) {
            // Alpha-blended textures stop writing depth, so surfaces drawn later behind them still
            // show. Alpha-tested ones keep writing depth.
            if (!(m->flags & kMaterialOpacity)) SetDepthWrite(false);
            SetBlend(true);
            SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
        }
        SetTextureCombine(0, kArgTexture, kOpModulate, kArgCurrent, kArgTexture, kOpModulate, kArgCurrent);
        SetTexture(0, texture);
        SetMaterial(m->ambient, m->diffuse, m->specular, m->emissive, m->power);
    }
}

void CMeshRenderList::Flush() {
    order.clear();
    order.reserve(entries.size());
    for (DrawEntry& entry : entries) order.push_back(&entry);
    // Sorted by descending depth key, so farther parts are drawn first and nearer blended parts
    // cover them. The sort is not stable: entries with equal keys come out in any order.
    std::sort(order.begin(), order.end(), [](const DrawEntry* a, const DrawEntry* b) { return a->key > b->key; });
    // With nothing queued, the render state and lights are not touched at all.
    if (order.empty()) return;
    PushRenderState(false);
    SetupLights();
    for (DrawEntry* entry : order) {
        PushRenderState(false);
        ApplyMaterial(entry->material);
        SetMatrix(kMatrixWorld, entry->world);
        if (entry->mesh) DrawMeshPart(*entry->mesh, entry->part, entry->faceCount, entry->firstFace, entry->skin);
        PopRenderState();
    }
    PopRenderState();
}
