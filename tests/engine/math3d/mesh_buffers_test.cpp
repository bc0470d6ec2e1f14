// Drawing buffers of collision meshes, read back through the real headless
// display, and the binding of skins to a small skeleton.
#include "engine/render/mesh_buffers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/math3d/collision_mesh.h"
#include "engine/render/display.h"
#include "engine/scene3d/records.h"
#include "platform/win32/window.h"
#include "tests/engine/math3d/mesh_fixtures.h"

namespace {

using mesh_test::MakeRecord;

class MeshBuffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0));
    }
    void TearDown() override {
        CDisplay::Destroy();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static std::vector<CVertexRecord> Vertices(CVertexBuffer* buffer) {
        std::vector<CVertexRecord> out(buffer ? buffer->m_vertexCount : 0);
        if (buffer) {
            EXPECT_EQ(buffer->GetVertices(out.data(), buffer->m_vertexCount, 0), 0);
        }
        return out;
    }
    // The blend indices as stored: the device layout packs them into the last
    // blend value, after the position and the weights, and reading a vertex
    // back does not unpack them.
    static std::vector<std::array<uint8_t, 4>> BlendIndices(CVertexBuffer* buffer) {
        std::vector<std::array<uint8_t, 4>> out;
        if (!buffer || buffer->Lock(0, 0, 0) != 0) return out;
        const uint8_t* data = static_cast<const uint8_t*>(buffer->GetData());
        const uint32_t offset = 12 + 4 * (buffer->GetFormat().GetBlendCount() - 1);
        for (uint32_t i = 0; data && i < buffer->m_vertexCount; ++i) {
            std::array<uint8_t, 4> word;
            std::memcpy(word.data(), data + size_t(i) * buffer->m_stride + offset, 4);
            out.push_back(word);
        }
        buffer->Unlock();
        return out;
    }
    static std::vector<uint16_t> Indices(CIndexBuffer* buffer) {
        EXPECT_NE(buffer, nullptr);
        if (!buffer) return {};
        EXPECT_EQ(buffer->Lock(0), 0);
        const uint16_t* data = buffer->GetIndices();
        std::vector<uint16_t> out(data, data + buffer->m_indexCount);
        buffer->Unlock();
        return out;
    }
};

// A node list with frames under the root frame.
class FakeSkeleton : public CMeshSkeleton {
public:
    void Add(const std::string& name, const C3DVector& position = C3DVector(0, 0, 0),
             const CQuaternion& rotation = CQuaternion(), float scale = 1.0f) {
        names.push_back(name);
        frames.push_back(std::make_unique<CFrame>(nullptr, position, rotation, scale));
    }
    uint32_t GetNodeCount() const override { return static_cast<uint32_t>(names.size()); }
    const std::string& GetNodeName(uint32_t node) const override { return names[node]; }
    CFrame& GetNodeFrame(uint32_t node) override { return *frames[node]; }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<CFrame>> frames;
};

// A quad of two faces in three material groups, the middle one empty, with
// render-vertex tables and texture coordinates. Corner 3 repeats corner 0;
// corner 4 is vertex 2 again but with another u.
CMeshRecord QuadRecord() {
    CMeshRecord r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    r.materialNames = {"A", "B", "C"};
    r.groupFaceCounts = {1, 0, 1};
    r.cornerTexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0.9f, 1}, {0.5f, 1}};
    r.cornerRenderVertices = {0, 1, 2, 0, 2, 3};
    r.groupRenderVertexCounts = {3, 0, 1};
    r.renderVertexPositions = {0, 1, 2, 3};
    r.renderVertexNormals = {0, 1, 1, 0};
    r.normals = {{0, 0, 1}, {0, 1, 0}};
    return r;
}

TEST_F(MeshBuffersTest, PlainMeshGetsSharedVerticesAndOneIndexBufferPerGroup) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(QuadRecord(), mesh, kMeshBuildDrawingData));

    ASSERT_TRUE(mesh.vertexBuffer);
    const CVertexFormat format = mesh.vertexBuffer->GetFormat();
    EXPECT_EQ(format.flags, 0x11u);
    EXPECT_EQ(format.textureSets, 2u);

    // Keys in order: v0, v1, (v2, u 0.9), (v2, u 1), v3.
    struct Expected {
        C3DVector position;
        C3DVector normal;
        float u, v;
    };
    const Expected expected[] = {{{0, 0, 0}, {0, 0, 1}, 0, 0},
                                 {{1, 0, 0}, {0, 1, 0}, 1, 0},
                                 {{1, 1, 0}, {0, 1, 0}, 0.9f, 1},
                                 {{1, 1, 0}, {0, 1, 0}, 1, 1},
                                 {{0, 1, 0}, {0, 0, 1}, 0.5f, 1}};
    const std::vector<CVertexRecord> vertices = Vertices(mesh.vertexBuffer.Get());
    ASSERT_EQ(vertices.size(), 5u);
    for (size_t i = 0; i < vertices.size(); ++i) {
        SCOPED_TRACE(i);
        const CVertexRecord& got = vertices[i];
        EXPECT_EQ(got.position[0], expected[i].position.x);
        EXPECT_EQ(got.position[1], expected[i].position.y);
        EXPECT_EQ(got.position[2], expected[i].position.z);
        EXPECT_EQ(got.normal[0], expected[i].normal.x);
        EXPECT_EQ(got.normal[1], expected[i].normal.y);
        EXPECT_EQ(got.normal[2], expected[i].normal.z);
        EXPECT_EQ(got.texture[0][0], expected[i].u);
        EXPECT_EQ(got.texture[0][1], expected[i].v);
    }

    ASSERT_EQ(mesh.indexBuffers.size(), 3u);
    EXPECT_EQ(Indices(mesh.indexBuffers[0].Get()), (std::vector<uint16_t>{0, 1, 3}));
    EXPECT_FALSE(mesh.indexBuffers[1]);  // no faces, no corners consumed
    EXPECT_EQ(Indices(mesh.indexBuffers[2].Get()), (std::vector<uint16_t>{0, 2, 4}));

    // A rebuild replaces the buffers rather than piling up a second set, and
    // the mesh holds exactly one reference to each.
    CVertexBuffer* first = AddReference(mesh.vertexBuffer.Get());
    mesh.BuildBuffers();
    EXPECT_EQ(mesh.indexBuffers.size(), 3u);
    EXPECT_NE(mesh.vertexBuffer.Get(), first);
    EXPECT_EQ(first->m_refCount, 1);
    ReleaseReference(first);
    EXPECT_EQ(mesh.vertexBuffer->m_refCount, 1);
}

TEST_F(MeshBuffersTest, MeshWithoutRenderTablesOrTextureGetsPositionsOnly) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 1, 2}), mesh,
                                   kMeshBuildDrawingData));
    ASSERT_TRUE(mesh.vertexBuffer);
    EXPECT_EQ(mesh.vertexBuffer->GetFormat().flags, 0x01u);
    EXPECT_EQ(mesh.vertexBuffer->GetFormat().textureSets, 0u);
    const std::vector<CVertexRecord> vertices = Vertices(mesh.vertexBuffer.Get());
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[2].position[1], 2.0f);
    EXPECT_EQ(vertices[2].normal[2], 0.0f);
    ASSERT_EQ(mesh.indexBuffers.size(), 1u);
    EXPECT_EQ(Indices(mesh.indexBuffers[0].Get()), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(MeshBuffersTest, CopiesAndDestructionKeepTheReferenceCounts) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(QuadRecord(), mesh, kMeshBuildDrawingData));
    CVertexBuffer* buffer = mesh.vertexBuffer.Get();
    {
        CCollisionMesh copy = mesh;
        EXPECT_EQ(buffer->m_refCount, 2);
        CCollisionMesh moved = std::move(copy);
        EXPECT_EQ(buffer->m_refCount, 2);
    }
    EXPECT_EQ(buffer->m_refCount, 1);
}

// A weighted skin over a triangle: vertex bones index the weighted names.
CMeshRecord WeightedRecord(bool useSlot3) {
    CMeshRecord r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    r.weightedBoneNames = {"a", "b", "c", "d"};
    r.vertexWeights.resize(3);
    r.vertexWeights[0] = {{0, -1, -1, -1}, {1, 0, 0, 0}};
    r.vertexWeights[1] = {{0, 1, -1, 2}, {0.25f, 0.75f, 0, 0}};  // stops at the first -1
    r.vertexWeights[2] = useSlot3 ? CMeshVertexWeights{{3, 2, 1, 0}, {0.1f, 0.2f, 0.3f, 0.4f}}
                                  : CMeshVertexWeights{{3, 2, 1, -1}, {0.5f, 0.3f, 0.2f, 0}};
    return r;
}

TEST_F(MeshBuffersTest, WeightedSkinIsBuiltOnBindingWithRemappedBones) {
    struct Case {
        bool useSlot3;
        uint32_t blendCount;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 3}}) {
        SCOPED_TRACE(c.useSlot3);
        CCollisionMesh mesh;
        ASSERT_TRUE(BuildCollisionMesh(WeightedRecord(c.useSlot3), mesh, kMeshBuildDrawingData));
        EXPECT_FALSE(mesh.vertexBuffer);  // waits for its skeleton
        EXPECT_EQ(mesh.weightedBoneNames.size(), 4u);

        FakeSkeleton skeleton;
        for (const char* name : {"root", "d", "c", "b", "a", "a"}) skeleton.Add(name);
        mesh.BindSkeleton(skeleton);

        ASSERT_TRUE(mesh.vertexBuffer);
        const CVertexFormat format = mesh.vertexBuffer->GetFormat();
        EXPECT_EQ(format.flags, 0x01u | (c.blendCount << 8));
        EXPECT_EQ(mesh.stateFlags & kMeshBoundToSkeleton, kMeshBoundToSkeleton);
        EXPECT_EQ(mesh.boneMatrices.size(), 6u);
        EXPECT_TRUE(mesh.weightedBoneNames.empty());
        EXPECT_TRUE(mesh.vertexWeights.empty());
        EXPECT_TRUE(mesh.boneRemap.empty());

        // a -> 5 (the last node of that name), b -> 3, c -> 2, d -> 1. The last
        // blend value of the format carries the packed indices.
        const std::vector<CVertexRecord> v = Vertices(mesh.vertexBuffer.Get());
        ASSERT_EQ(v.size(), 3u);
        const std::vector<std::array<uint8_t, 4>> bones = BlendIndices(mesh.vertexBuffer.Get());
        ASSERT_EQ(bones.size(), 3u);
        EXPECT_EQ(bones[0], (std::array<uint8_t, 4>{5, 0, 0, 0}));
        EXPECT_EQ(v[0].blendWeights[0], 1.0f);
        EXPECT_EQ(bones[1], (std::array<uint8_t, 4>{5, 3, 0, 0}));
        EXPECT_EQ(v[1].blendWeights[0], 0.25f);
        if (c.blendCount == 3) {
            EXPECT_EQ(v[1].blendWeights[1], 0.75f);  // stored from two weights up
        }
        EXPECT_EQ(bones[2], (std::array<uint8_t, 4>{1, 2, 3, uint8_t(c.useSlot3 ? 5 : 0)}));
    }
}

TEST_F(MeshBuffersTest, RigidSkinMapsBoneBytesToNodesAndMatricesUndoTheBindPose) {
    CMeshRecord r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2});
    r.rigidBoneNames = {"hip", "knee", "missing"};
    r.vertexBones = {0, 1, 2, 7};  // 7 has no name
    r.flags = CMeshRecord::kMeshHasBindMatrix;
    r.bindMatrix = CMatrix(C3DVector(0, 0, 10));
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(r, mesh, kMeshBuildDrawingData));
    EXPECT_FALSE(mesh.vertexBuffer);

    FakeSkeleton skeleton;
    skeleton.Add("root");
    skeleton.Add("knee", C3DVector(1, 2, 3), CQuaternion(C3DVector(0, 0, 1), 0.5f), 2.0f);
    skeleton.Add("hip", C3DVector(-4, 0, 1), CQuaternion(C3DVector(1, 0, 0), 1.0f));
    skeleton.Add("hip");
    std::vector<std::string> lines;
    {
        mesh_test::LogCapture log;
        mesh.BindSkeleton(skeleton);
        lines = log.Result();
    }
    // The byte beyond the names is told once and takes the first node.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Erreur( CCollisionMesh \\ BindSkeleton ) : maillage " + mesh.name +
                            ", 1 sommet(s) d'os hors limites !");

    EXPECT_EQ(mesh.stateFlags & (kMeshBonesRemapped | kMeshBoundToSkeleton), kMeshBonesRemapped | kMeshBoundToSkeleton);
    EXPECT_EQ(std::vector<uint8_t>(mesh.vertexBones.begin(), mesh.vertexBones.end()),
              (std::vector<uint8_t>{2, 1, 0, 0}));
    EXPECT_TRUE(mesh.rigidBoneNames.empty());
    EXPECT_EQ(mesh.bindMatrix, CMatrix());

    ASSERT_TRUE(mesh.vertexBuffer);
    EXPECT_EQ(mesh.vertexBuffer->GetFormat().flags, 0x201u);
    const std::vector<CVertexRecord> v = Vertices(mesh.vertexBuffer.Get());
    ASSERT_EQ(v.size(), 4u);
    const std::vector<std::array<uint8_t, 4>> stored = BlendIndices(mesh.vertexBuffer.Get());
    ASSERT_EQ(stored.size(), 4u);
    const uint8_t bones[] = {2, 1, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(stored[i], (std::array<uint8_t, 4>{bones[i], 0, 0, 0})) << i;
        EXPECT_EQ(v[i].blendWeights[0], 1.0f) << i;
    }

    // A vertex drawn with bone n and node n's world matrix lands where the
    // bind matrix put it, and follows the node when it moves.
    ASSERT_EQ(mesh.boneMatrices.size(), 4u);
    const C3DVector p(0.5f, -2.0f, 3.0f);
    for (uint32_t n = 0; n < 4; ++n) {
        const C3DVector drawn =
            GetFrameWorldMatrix(*skeleton.frames[n]).TransformPoint(mesh.boneMatrices[n].TransformPoint(p));
        EXPECT_NEAR(drawn.x, p.x, 1e-4f) << n;
        EXPECT_NEAR(drawn.y, p.y, 1e-4f) << n;
        EXPECT_NEAR(drawn.z, p.z + 10, 1e-4f) << n;
    }
    skeleton.frames[1]->Translate(CFrame::s_pRootFrame, C3DVector(0, 5, 0));
    const C3DVector moved =
        GetFrameWorldMatrix(*skeleton.frames[1]).TransformPoint(mesh.boneMatrices[1].TransformPoint(p));
    EXPECT_NEAR(moved.y, p.y + 5, 1e-4f);
}

TEST_F(MeshBuffersTest, EmptySkeletonChangesNothing) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(WeightedRecord(false), mesh, kMeshBuildDrawingData));
    FakeSkeleton empty;
    mesh.BindSkeleton(empty);
    EXPECT_FALSE(mesh.vertexBuffer);
    EXPECT_TRUE(mesh.indexBuffers.empty());
    EXPECT_EQ(mesh.weightedBoneNames.size(), 4u);
    EXPECT_EQ(mesh.stateFlags & kMeshBoundToSkeleton, 0u);
}

// Writes little-endian values at the byte offsets of the file's vertex record.
void PutFloat(CRawVertexRecord& raw, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k) raw[offset + k] = uint8_t(bits >> (8 * k));
}
void PutWord(CRawVertexRecord& raw, size_t offset, uint32_t value) {
    for (int k = 0; k < 4; ++k) raw[offset + k] = uint8_t(value >> (8 * k));
}

CRawVertexRecord RawVertex(float x, float y, float z, uint32_t diffuse, float u, uint8_t bone) {
    CRawVertexRecord raw{};
    PutFloat(raw, 0, x);
    PutFloat(raw, 4, y);
    PutFloat(raw, 8, z);
    PutFloat(raw, 12, 1.0f);
    PutFloat(raw, 16, 0.0f);  // normal
    PutFloat(raw, 20, 1.0f);
    PutFloat(raw, 24, 0.0f);
    PutWord(raw, 52, diffuse);
    PutFloat(raw, 60, u);  // texture set 0
    PutFloat(raw, 64, 0.25f);
    PutFloat(raw, 192, 0.5f);  // blend weight 0
    raw[208] = bone;           // blend index 0
    raw[209] = 9;
    return raw;
}

TEST(MeshVertexRecord, DecodesTheFileLayoutFieldByField) {
    CRawVertexRecord raw = RawVertex(1, 2, 3, 0xFF102030, 0.75f, 4);
    PutFloat(raw, 28, 7.0f);    // binormal x
    PutFloat(raw, 40, 8.0f);    // tangent x
    PutWord(raw, 56, 0x11223344);
    PutFloat(raw, 184, 6.0f);   // texture set 7, fourth component
    PutFloat(raw, 188, 3.5f);   // point size
    PutFloat(raw, 204, 0.125f); // blend weight 3
    raw[211] = 200;
    const CVertexRecord r = DecodeVertexRecord(raw.data());
    EXPECT_EQ(r.position[2], 3.0f);
    EXPECT_EQ(r.w, 1.0f);
    EXPECT_EQ(r.normal[1], 1.0f);
    EXPECT_EQ(r.binormal[0], 7.0f);
    EXPECT_EQ(r.tangent[0], 8.0f);
    EXPECT_EQ(r.diffuse, 0xFF102030u);
    EXPECT_EQ(r.specular, 0x11223344u);
    EXPECT_EQ(r.texture[0][0], 0.75f);
    EXPECT_EQ(r.texture[0][1], 0.25f);
    EXPECT_EQ(r.texture[7][3], 6.0f);
    EXPECT_EQ(r.pointSize, 3.5f);
    EXPECT_EQ(r.blendWeights[0], 0.5f);
    EXPECT_EQ(r.blendWeights[3], 0.125f);
    EXPECT_EQ(r.blendIndices[0], 4);
    EXPECT_EQ(r.blendIndices[1], 9);
    EXPECT_EQ(r.blendIndices[3], 200);
}

CMeshRecord BatchRecord() {
    CMeshRecord r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    r.flags = CMeshRecord::kMeshHasBindMatrix;
    r.bindMatrix = CMatrix(C3DVector(3, 0, 0));
    r.batchVertexFormat = 0x2211;  // position, normal, diffuse, two blend values
    r.batchTextureWord = 2;
    CMeshSubBatch withVertices;
    withVertices.vertices = {RawVertex(0, 0, 0, 0xFF0000FF, 0.0f, 1), RawVertex(1, 0, 0, 0xFF00FF00, 0.5f, 2),
                             RawVertex(0, 1, 0, 0xFFFF0000, 1.0f, 3)};
    withVertices.indexGroups = {{4, {0, 1, 2}}, {7, {2, 1, 0, 0, 1, 2}}, {8, {}}};
    withVertices.boneNames = {"spine", "nowhere"};
    CMeshSubBatch bonesOnly;
    bonesOnly.boneNames = {"root"};
    r.batches = {{withVertices, bonesOnly}};
    return r;
}

TEST_F(MeshBuffersTest, PrebuiltBatchesGetTheirOwnBuffers) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(BatchRecord(), mesh, kMeshBuildDrawingData));
    EXPECT_EQ(mesh.groupCount, 1u);
    EXPECT_FALSE(mesh.vertexBuffer);  // batches take the place of the mesh buffers
    mesh.BuildBuffers();
    EXPECT_FALSE(mesh.vertexBuffer);

    ASSERT_EQ(mesh.batches.size(), 1u);
    ASSERT_EQ(mesh.batches[0].size(), 2u);
    const CMeshDrawSubBatch& sub = mesh.batches[0][0];
    ASSERT_TRUE(sub.vertexBuffer);
    EXPECT_EQ(sub.vertexBuffer->GetFormat().flags, 0x2211u);
    EXPECT_EQ(sub.vertexBuffer->GetFormat().textureSets, 2u);
    const std::vector<CVertexRecord> v = Vertices(sub.vertexBuffer.Get());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].position[0], 1.0f);
    EXPECT_EQ(v[1].normal[1], 1.0f);
    EXPECT_EQ(v[1].diffuse, 0xFF00FF00u);
    EXPECT_EQ(v[1].texture[0][0], 0.5f);
    EXPECT_EQ(v[1].texture[0][1], 0.25f);
    EXPECT_EQ(v[1].blendWeights[0], 0.5f);
    const std::vector<std::array<uint8_t, 4>> bones = BlendIndices(sub.vertexBuffer.Get());
    ASSERT_EQ(bones.size(), 3u);
    EXPECT_EQ(bones[2], (std::array<uint8_t, 4>{3, 9, 0, 0}));

    ASSERT_EQ(sub.indexGroups.size(), 3u);
    EXPECT_EQ(sub.indexGroups[2].material, 8);
    EXPECT_FALSE(sub.indexGroups[2].indexBuffer);
    EXPECT_EQ(sub.indexGroups[0].material, 4);
    EXPECT_EQ(Indices(sub.indexGroups[0].indexBuffer.Get()), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(sub.indexGroups[1].material, 7);
    EXPECT_EQ(Indices(sub.indexGroups[1].indexBuffer.Get()), (std::vector<uint16_t>{2, 1, 0, 0, 1, 2}));

    const CMeshDrawSubBatch& empty = mesh.batches[0][1];
    EXPECT_FALSE(empty.vertexBuffer);
    EXPECT_TRUE(empty.indexGroups.empty());
    EXPECT_EQ(empty.boneNames, std::vector<std::string>{"root"});
}

TEST_F(MeshBuffersTest, BindingBatchesFindsEachBoneNodeByExactName) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(BatchRecord(), mesh, kMeshBuildDrawingData));
    FakeSkeleton skeleton;
    skeleton.Add("Spine");  // case differs: no match
    skeleton.Add("root");
    skeleton.Add("spine", C3DVector(0, 2, 0));
    skeleton.Add("spine", C3DVector(9, 9, 9));
    mesh.BindSkeleton(skeleton);

    EXPECT_EQ(mesh.stateFlags & kMeshBoundToSkeleton, kMeshBoundToSkeleton);
    const CMeshDrawSubBatch& sub = mesh.batches[0][0];
    EXPECT_EQ(sub.boneNodes, (std::vector<int32_t>{2, 0}));
    ASSERT_EQ(sub.boneMatrices.size(), 2u);
    EXPECT_EQ(sub.boneMatrices[1], CMatrix());  // no node of that name
    const C3DVector p = sub.boneMatrices[0].TransformPoint(C3DVector(1, 1, 1));
    EXPECT_NEAR(p.x, 4.0f, 1e-5f);  // bind translation (3, 0, 0), then node 2 undone
    EXPECT_NEAR(p.y, -1.0f, 1e-5f);
    EXPECT_EQ(mesh.batches[0][1].boneNodes, std::vector<int32_t>{1});
    // Batches keep their bind matrix; the mesh buffers stay absent.
    EXPECT_EQ(mesh.bindMatrix, CMatrix(C3DVector(3, 0, 0)));
    EXPECT_FALSE(mesh.vertexBuffer);
}

}  // namespace
