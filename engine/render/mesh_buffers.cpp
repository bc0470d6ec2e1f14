#include "engine/render/mesh_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/base/frame.h"
#include "engine/base/log.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/math3d/rotation.h"
#include "engine/render/display.h"
#include "engine/scene3d/records.h"

namespace {

// One drawing vertex while the buffers are built. Corners with equal
// position vertex, render vertex and texture coordinates share it; bones and
// weights follow from the position vertex.
struct CVertexKey {
    int32_t positionVertex = 0;
    int32_t renderVertex = -1;
    int32_t bones[4] = {-1, -1, -1, -1};
    float weights[4] = {0, 0, 0, 0};
    float u = 0;
    float v = 0;
    int32_t vertexNumber = -1;
};

// Orders floats with every NaN after every number and equal to each other,
// so that a NaN coordinate cannot break the set's ordering.
bool FloatLess(float a, float b) {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) return !nanA && nanB;
    return a < b;
}

struct CVertexKeyLess {
    bool operator()(const CVertexKey& a, const CVertexKey& b) const {
        if (a.positionVertex != b.positionVertex) return a.positionVertex < b.positionVertex;
        if (a.renderVertex != b.renderVertex) return a.renderVertex < b.renderVertex;
        if (FloatLess(a.u, b.u)) return true;
        if (FloatLess(b.u, a.u)) return false;
        return FloatLess(a.v, b.v);
    }
};

// Drawing vertices are addressed by 16-bit indices.
constexpr size_t kMaxDrawingVertices = 65536;

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The skeleton node matrix that undoes a node's pose at binding time, after
// the mesh's bind matrix: bind x inverse(W(node)).
CMatrix BoneMatrix(const CMatrix& bind, CFrame& frame) { return GetFrameWorldMatrix(frame).Invert().Multiply(bind); }

}  // namespace

CMatrix GetFrameWorldMatrix(CFrame& frame) {
    if (!frame.m_worldValid) frame.UpdateWorld();
    CMatrix3x3 rotation;
    rotation.SetQuaternion(frame.m_worldRotation);
    CMatrix world;
    world.SetRotationTranslationScale(rotation, frame.m_worldPosition, frame.m_worldScale);
    return world;
}

CVertexRecord DecodeVertexRecord(const uint8_t* p) {
    CVertexRecord r;
    auto floats = [&p](float* out, int count) {
        for (int i = 0; i < count; ++i, p += 4) out[i] = ReadF32(p);
    };
    floats(r.position, 3);
    floats(&r.w, 1);
    floats(r.normal, 3);
    floats(r.binormal, 3);
    floats(r.tangent, 3);
    r.diffuse = ReadU32(p);
    p += 4;
    r.specular = ReadU32(p);
    p += 4;
    for (auto& set : r.texture) floats(set, 4);
    floats(&r.pointSize, 1);
    floats(r.blendWeights, 4);
    for (uint8_t& index : r.blendIndices) index = *p++;
    return r;
}

void CCollisionMesh::BuildBuffers() {
    if (!batches.empty()) return;

    const bool weighted = !vertexWeights.empty();
    const bool rigid = !weighted && !vertexBones.empty();
    const bool renderVertices = renderVertexCount != 0;
    const bool texCoords = !cornerTexCoords.empty();

    // Drawing vertex of every corner, by key. Corners whose tables are out of
    // range are skipped rather than read past their arrays.
    std::map<CVertexKey, int32_t, CVertexKeyLess> keys;
    std::vector<int32_t*> cornerKeys(cornerCount, nullptr);
    for (uint32_t c = 0; c < cornerCount && c < indices.size(); ++c) {
        CVertexKey key;
        key.positionVertex = indices[c];
        if (static_cast<size_t>(key.positionVertex) >= vertices.size()) continue;
        if (renderVertices) {
            if (c >= cornerRenderVertices.size() || cornerRenderVertices[c] >= normals.size()) continue;
            key.renderVertex = cornerRenderVertices[c];
        }
        if (texCoords && c < cornerTexCoords.size()) {
            key.u = cornerTexCoords[c].u;
            key.v = cornerTexCoords[c].v;
        }
        const size_t vertex = static_cast<size_t>(key.positionVertex);
        if (weighted) {
            if (vertex < vertexWeights.size()) {
                const CMeshVertexWeights& w = vertexWeights[vertex];
                for (int j = 0; j < 4; ++j) {
                    const int32_t bone = w.bone[j];
                    if (bone == -1) break;
                    // A bone without a remap entry (unbound, or beyond the names) goes
                    // to node 0, as an unmatched bone name does.
                    key.bones[j] = (bone >= 0 && static_cast<size_t>(bone) < boneRemap.size()) ? boneRemap[bone] : 0;
                    key.weights[j] = w.weight[j];
                }
            }
        } else if (rigid && vertex < vertexBones.size()) {
            key.bones[0] = vertexBones[vertex];
        }
        cornerKeys[c] = &keys.emplace(key, -1).first->second;
    }

    if (keys.empty()) return;
    if (keys.size() > kMaxDrawingVertices) {
        LogMessage("Erreur( CCollisionMesh \\ BuildBuffers ) : maillage %s, trop de sommets a dessiner !",
                   name.c_str());
        return;
    }

    std::vector<CVertexRecord> records;
    records.reserve(keys.size());
    uint32_t highestSlot = 2;
    int32_t number = 0;
    for (auto& [key, vertexNumber] : keys) {
        vertexNumber = number++;
        CVertexRecord record;
        const C3DVector& position = vertices[static_cast<size_t>(key.positionVertex)];
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.w = 1.0f;
        if (renderVertices) {
            const C3DVector& normal = normals[static_cast<size_t>(key.renderVertex)];
            record.normal[0] = normal.x;
            record.normal[1] = normal.y;
            record.normal[2] = normal.z;
        }
        record.texture[0][0] = key.u;
        record.texture[0][1] = key.v;
        if (weighted) {
            for (uint32_t j = 0; j < 4; ++j) {
                if (key.bones[j] == -1) break;
                record.blendIndices[j] = static_cast<uint8_t>(key.bones[j]);
                record.blendWeights[j] = key.weights[j];
                if (j > highestSlot) highestSlot = j;
            }
        } else {
            record.blendWeights[0] = 1.0f;
            record.blendIndices[0] = static_cast<uint8_t>(key.bones[0] & 0xFF);
        }
        records.push_back(record);
    }

    uint32_t formatFlags = renderVertices ? (CVertexFormat::kNormal | CVertexFormat::kVertex) : CVertexFormat::kVertex;
    if (weighted)
        formatFlags |= highestSlot << CVertexFormat::kBlendShift;
    else if (rigid)
        formatFlags |= 2u << CVertexFormat::kBlendShift;
    const CVertexFormat format(formatFlags, texCoords ? 2u : 0u);

    const uint32_t vertexTotal = static_cast<uint32_t>(records.size());
    vertexBuffer.Reset(CDisplay::CreateVertexBuffer(vertexTotal, format, 0));
    if (vertexBuffer) vertexBuffer->SetVertices(records.data(), vertexTotal, 0);

    // Group g draws the next 3 x (its face count) corners. A rebuild replaces
    // the previous set, which numbered the previous vertex buffer.
    indexBuffers.clear();
    uint32_t offset = 0;
    for (uint16_t faces : groupFaceCounts) {
        uint32_t n = uint32_t{faces} * 3;
        // Counts that run past the corners keep to the corners there are.
        if (n > cornerCount - offset) n = cornerCount - offset;
        CBufferReference<CIndexBuffer> buffer;
        if (n > 0) {
            buffer.Reset(CDisplay::CreateIndexBuffer(n, 0));
            if (buffer && buffer->Lock(0) == 0) {
                if (uint16_t* out = buffer->GetIndices()) {
                    for (uint32_t k = 0; k < n; ++k) {
                        const int32_t* vertexNumber = cornerKeys[offset + k];
                        out[k] = vertexNumber ? static_cast<uint16_t>(*vertexNumber) : 0;
                    }
                }
                buffer->Unlock();
            }
            offset += n;
        }
        indexBuffers.push_back(std::move(buffer));
    }

    weightedBoneNames.clear();
    vertexWeights.clear();
    boneRemap.clear();
}

void CCollisionMesh::BuildBatches(const CMeshRecord& record) {
    batches.clear();
    batches.resize(record.batches.size());
    for (size_t b = 0; b < record.batches.size(); ++b) {
        const std::vector<CMeshSubBatch>& source = record.batches[b];
        std::vector<CMeshDrawSubBatch>& target = batches[b];
        target.resize(source.size());
        for (size_t s = 0; s < source.size(); ++s) {
            const CMeshSubBatch& in = source[s];
            CMeshDrawSubBatch& out = target[s];
            out.boneNames = in.boneNames;
            if (in.vertices.empty()) continue;

            std::vector<CVertexRecord> records;
            records.reserve(in.vertices.size());
            for (const CRawVertexRecord& raw : in.vertices) records.push_back(DecodeVertexRecord(raw.data()));
            const uint32_t count = static_cast<uint32_t>(records.size());
            const CVertexFormat format(record.batchVertexFormat, record.batchTextureWord);
            out.vertexBuffer.Reset(CDisplay::CreateVertexBuffer(count, format, 0));
            if (out.vertexBuffer) out.vertexBuffer->SetVertices(records.data(), count, 0);

            out.indexGroups.resize(in.indexGroups.size());
            for (size_t g = 0; g < in.indexGroups.size(); ++g) {
                const CMeshIndexGroup& group = in.indexGroups[g];
                out.indexGroups[g].material = group.material;
                const uint32_t indexCount = static_cast<uint32_t>(group.indices.size());
                // An empty list gets no buffer, as an empty material group does.
                if (indexCount == 0) continue;
                out.indexGroups[g].indexBuffer.Reset(CDisplay::CreateIndexBuffer(indexCount, 0));
                if (out.indexGroups[g].indexBuffer)
                    out.indexGroups[g].indexBuffer->SetIndices(group.indices.data(), indexCount);
            }
        }
    }
    groupCount = static_cast<uint32_t>(batches.size());
}

void CCollisionMesh::BindSkeleton(CMeshSkeleton& skeleton) {
    const uint32_t nodeCount = skeleton.GetNodeCount();
    if (nodeCount == 0) return;

    auto firstNodeNamed = [&](const std::string& name) -> int32_t {
        for (uint32_t n = 0; n < nodeCount; ++n)
            if (skeleton.GetNodeName(n) == name) return static_cast<int32_t>(n);
        return -1;
    };

    if (!batches.empty()) {
        for (std::vector<CMeshDrawSubBatch>& batch : batches) {
            for (CMeshDrawSubBatch& sub : batch) {
                if (sub.boneNames.empty()) continue;
                stateFlags |= kMeshBoundToSkeleton;
                sub.boneNodes.assign(sub.boneNames.size(), 0);
                sub.boneMatrices.assign(sub.boneNames.size(), CMatrix());
                for (size_t k = 0; k < sub.boneNames.size(); ++k) {
                    const int32_t node = firstNodeNamed(sub.boneNames[k]);
                    if (node < 0) continue;
                    sub.boneNodes[k] = node;
                    sub.boneMatrices[k] = BoneMatrix(bindMatrix, skeleton.GetNodeFrame(static_cast<uint32_t>(node)));
                }
            }
        }
        BuildBuffers();
        return;
    }

    bool bound = false;
    if (!weightedBoneNames.empty()) {
        boneRemap.assign(weightedBoneNames.size(), 0);
        for (size_t k = 0; k < weightedBoneNames.size(); ++k)
            for (uint32_t n = 0; n < nodeCount; ++n)
                if (skeleton.GetNodeName(n) == weightedBoneNames[k]) boneRemap[k] = static_cast<int32_t>(n);
        bound = true;
    } else if (!vertexBones.empty() && !rigidBoneNames.empty()) {
        stateFlags |= kMeshBonesRemapped;
        std::vector<int32_t> table(rigidBoneNames.size(), 0);
        for (size_t k = 0; k < rigidBoneNames.size(); ++k) table[k] = std::max(firstNodeNamed(rigidBoneNames[k]), 0);
        // A bone byte beyond the names has no node either: it takes the first.
        uint32_t outside = 0;
        for (uint8_t& bone : vertexBones) {
            outside += bone < table.size() ? 0u : 1u;
            bone = static_cast<uint8_t>(bone < table.size() ? table[bone] : 0);
        }
        if (outside != 0)
            LogMessage("Erreur( CCollisionMesh \\ BindSkeleton ) : maillage %s, %u sommet(s) d'os hors limites !\n",
                       name.c_str(), outside);
        bound = true;
    }

    if (bound) {
        boneMatrices.assign(nodeCount, CMatrix());
        for (uint32_t n = 0; n < nodeCount; ++n) boneMatrices[n] = BoneMatrix(bindMatrix, skeleton.GetNodeFrame(n));
        bindMatrix = CMatrix();
        rigidBoneNames.clear();
        stateFlags |= kMeshBoundToSkeleton;
    }
    BuildBuffers();
}

void InstallMeshBufferBuilder() {
    SetMeshBufferBuilder([](CCollisionMesh& mesh, const CMeshRecord* record) {
        if (record)
            mesh.BuildBatches(*record);
        else
            mesh.BuildBuffers();
    });
}
