#include "engine/math3d/collision_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/math3d/intersect.h"
#include "engine/math3d/sphere.h"
#include "engine/math3d/trace.h"
#include "engine/scene3d/records.h"
#include "tests/engine/math3d/mesh_fixtures.h"

namespace {

using mesh_test::LogCapture;
using mesh_test::MakeRecord;

void ExpectVector(const C3DVector& actual, const C3DVector& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(AlignedArray, ElementsStartOn64BytesAndSurviveGrowth) {
    CAlignedArray<uint8_t> bytes;
    CAlignedArray<C3DVector> vectors;
    CAlignedArray<CPlane> planes;
    for (int i = 0; i < 300; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
        vectors.push_back(C3DVector(float(i), 0, 0));
        planes.push_back(CPlane{C3DVector(0, 0, 1), float(i)});
        ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 64, 0u);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(vectors.data()) % 64, 0u);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(planes.data()) % 64, 0u);
    }
    // An append into full storage doubles the capacity.
    EXPECT_EQ(bytes.capacity(), 512u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i));
        ASSERT_EQ(vectors[i].x, float(i));
        ASSERT_EQ(planes[i].distance, float(i));
    }
    // Appending an element of the array itself while it grows.
    CAlignedArray<uint16_t> small{7};
    small.push_back(small[0]);
    small.push_back(small[1]);
    EXPECT_EQ(small[2], 7);
    CAlignedArray<uint16_t> copy = small;
    copy[0] = 1;
    EXPECT_EQ(small[0], 7);
    EXPECT_EQ(copy.size(), 3u);
}

// Unit right triangle in the x-y plane, plus a collinear face.
CMeshRecord TwoFaceRecord() {
    return MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}}, {0, 1, 2, 3, 4, 5});
}

TEST(CollisionMesh, FaceAndEdgePlanesOfAKnownMesh) {
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(TwoFaceRecord(), mesh, kMeshBuildEdgePlanes | kMeshBuildDrawingData));
    EXPECT_EQ(mesh.stateFlags & (kMeshEdgePlanes | kMeshDrawingData), kMeshEdgePlanes | kMeshDrawingData);
    ASSERT_EQ(mesh.facePlanes.size(), 2u);
    ASSERT_EQ(mesh.edgePlanes.size(), 6u);
    const float h = std::sqrt(0.5f);
    struct Expected {
        C3DVector normal;
        float distance;
    };
    const Expected planes[] = {
        {{0, 0, 1}, 0},   // face 0
        {{0, 1, 0}, 0},   // edge 0->1: y >= 0
        {{-h, -h, 0}, -h},  // edge 1->2: x + y <= 1
        {{1, 0, 0}, 0},   // edge 2->0: x >= 0
        {{0, 0, 1}, 5},   // collinear face: ((0, 0, 1), V0.z)
    };
    const CPlane actual[] = {mesh.facePlanes[0], mesh.edgePlanes[0], mesh.edgePlanes[1], mesh.edgePlanes[2],
                             mesh.facePlanes[1]};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ExpectVector(actual[i].normal, planes[i].normal);
        EXPECT_NEAR(actual[i].distance, planes[i].distance, 1e-6f);
    }
    // The edge planes hold exactly the points of the triangle.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-0.5f, 1.5f);
    for (int i = 0; i < 200; ++i) {
        const C3DVector p(coordinate(random), coordinate(random), 0);
        bool inside = true;
        for (int k = 0; k < 3; ++k) inside &= Dot(mesh.edgePlanes[k].normal, p) >= mesh.edgePlanes[k].distance - 1e-6f;
        EXPECT_EQ(inside, p.x >= -1e-6f && p.y >= -1e-6f && p.x + p.y <= 1 + 1e-6f) << p.x << " " << p.y;
    }
}

TEST(CollisionMesh, OptionsDecideWhatIsBuilt) {
    struct Case {
        uint32_t options;
        uint32_t flags;
        size_t edgePlanes;
        size_t groups;
    };
    const Case cases[] = {
        {kMeshBuildDrawingData, kMeshDrawingData, 0, 1},
        {kMeshBuildEdgePlanes, kMeshEdgePlanes, 6, 0},
        {kMeshBuildEdgePlanes | kMeshBuildDrawingData, kMeshEdgePlanes | kMeshDrawingData, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CMeshRecord record = TwoFaceRecord();
        record.cornerTexCoords.assign(6, CTexCoord{0.5f, 0.5f});
        CCollisionMesh mesh;
        ASSERT_TRUE(BuildCollisionMesh(record, mesh, c.options));
        EXPECT_EQ(mesh.stateFlags, c.flags | ((c.options & kMeshBuildDrawingData) ? kMeshTexCoords : 0u));
        EXPECT_EQ(mesh.edgePlanes.size(), c.edgePlanes);
        EXPECT_EQ(mesh.groupCount, c.groups);
        EXPECT_EQ(mesh.cornerTexCoords.size(), (c.options & kMeshBuildDrawingData) ? 6u : 0u);
        EXPECT_EQ(mesh.facePlanes.size(), 2u);
        EXPECT_EQ(mesh.faceMaterials.size(), 2u);
    }
}

TEST(CollisionMesh, PlanesFromTheRecordAreKept) {
    CMeshRecord record = TwoFaceRecord();
    record.facePlanes = {CPlane{{1, 0, 0}, 3}, CPlane{{0, 1, 0}, 4}};
    record.edgePlanes.assign(6, CPlane{{0, 0, -1}, 9});
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(record, mesh, kMeshBuildEdgePlanes));
    EXPECT_EQ(mesh.facePlanes[1].distance, 4);
    EXPECT_EQ(mesh.edgePlanes[5].distance, 9);
}

TEST(CollisionMesh, VertexMarksTakeOnlyPureRed) {
    CMeshRecord record = TwoFaceRecord();
    record.cornerColours = {0x00FF0000, 0xFFFF0000, 0x00FE0000, 0, 0x00FF0000, 0};
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(record, mesh, 0x13));
    EXPECT_EQ(std::vector<uint8_t>(mesh.vertexMarks.begin(), mesh.vertexMarks.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 1, 0}));
    CCollisionMesh unmarked;
    ASSERT_TRUE(BuildCollisionMesh(record, unmarked, 3));
    EXPECT_TRUE(unmarked.vertexMarks.empty());
}

// Two faces sharing the edge 1-2; vertex 1's corner in face 1 has its normal
// turned by the given angle around y.
CMeshRecord SharedEdgeRecord(float degrees, bool twoMaterials) {
    CMeshRecord r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3});
    const float a = degrees * 3.14159265f / 180.0f;
    const C3DVector up(0, 0, 1);
    r.cornerNormals = {up, up, up, up, C3DVector(std::sin(a), 0, std::cos(a)), up};
    if (twoMaterials) {
        r.materialNames = {"A", "B"};
        r.groupFaceCounts = {1, 1};
    }
    return r;
}

TEST(CollisionMesh, RenderVerticesSplitByNormalAndMaterial) {
    struct Case {
        const char* name;
        float degrees;
        bool twoMaterials;
        std::vector<uint16_t> cornerRenderVertices;
        std::vector<uint16_t> positions;
        std::vector<uint16_t> normalNumbers;
        std::vector<uint16_t> groupCounts;
    };
    const Case cases[] = {
        {"inside the merge angle", 1.7f, false, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {4}},
        {"outside the merge angle", 1.9f, false, {0, 1, 3, 3, 2, 4}, {0, 1, 1, 2, 3}, {0, 1, 2, 3, 4}, {5}},
        // The shared vertices become two render vertices each, with one normal.
        {"two materials", 1.7f, true, {0, 1, 2, 4, 3, 5}, {0, 1, 2, 1, 2, 3}, {0, 1, 2, 1, 2, 3}, {3, 3}},
        {"two materials, split normal", 1.9f, true, {0, 1, 2, 4, 3, 5}, {0, 1, 2, 1, 2, 3}, {0, 1, 2, 3, 2, 4},
         {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCollisionMesh mesh;
        ASSERT_TRUE(BuildCollisionMesh(SharedEdgeRecord(c.degrees, c.twoMaterials), mesh, 3));
        auto list = [](const CAlignedArray<uint16_t>& a) { return std::vector<uint16_t>(a.begin(), a.end()); };
        EXPECT_EQ(list(mesh.cornerRenderVertices), c.cornerRenderVertices);
        EXPECT_EQ(list(mesh.renderVertexPositions), c.positions);
        EXPECT_EQ(list(mesh.renderVertexNormals), c.normalNumbers);
        EXPECT_EQ(list(mesh.groupRenderVertexCounts), c.groupCounts);
        EXPECT_EQ(mesh.renderVertexCount, c.positions.size());
        EXPECT_EQ(mesh.normalCount, mesh.renderVertexCount);
        EXPECT_TRUE(mesh.stateFlags & kMeshRenderVertices);
        // After the build, render vertex r has normal r, and every corner sees
        // the normal of its group (the first corner's normal).
        ASSERT_EQ(mesh.normals.size(), mesh.renderVertexCount);
        ASSERT_EQ(mesh.cornerNormals.size(), 6u);
        for (uint32_t corner = 0; corner < 6; ++corner) {
            EXPECT_EQ(mesh.cornerNormals[corner], mesh.normals[mesh.cornerRenderVertices[corner]]);
            EXPECT_EQ(mesh.cornerNormalNumbers[corner], c.normalNumbers[c.cornerRenderVertices[corner]]);
        }
    }
}

TEST(CollisionMesh, RenderTablesFromTheRecordAreCopied) {
    CMeshRecord r = TwoFaceRecord();
    r.cornerRenderVertices = {0, 1, 2, 3, 4, 4};
    r.renderVertexPositions = {0, 1, 2, 3, 4};
    r.renderVertexNormals = {1, 0, 1, 0, 1};
    r.groupRenderVertexCounts = {5};
    r.normals = {{1, 0, 0}, {0, 1, 0}};
    CCollisionMesh mesh;
    ASSERT_TRUE(BuildCollisionMesh(r, mesh, 3));
    EXPECT_EQ(mesh.renderVertexCount, 5u);
    EXPECT_EQ(mesh.normals[2], C3DVector(0, 1, 0));
    EXPECT_EQ(mesh.normals[3], C3DVector(1, 0, 0));
    EXPECT_EQ(mesh.cornerNormals[5], C3DVector(0, 1, 0));
}

std::vector<std::string> g_trace;
void CaptureTrace(const char* text) { g_trace.emplace_back(text); }

TEST(CollisionMesh, BadRecordsFailWithOneLogLine) {
    struct Case {
        const char* name;
        std::function<void(CMeshRecord&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"index out of range", [](CMeshRecord& r) { r.indices[4] = 6; }, "index de sommet hors limites"},
        {"vertex count", [](CMeshRecord& r) { r.vertexCount = 7; }, "nombre de sommets incoherent"},
        {"face count", [](CMeshRecord& r) { r.faceCount = 3; }, "nombre d'index incoherent"},
        {"short index array", [](CMeshRecord& r) { r.indices.pop_back(); }, "nombre d'index incoherent"},
        {"group counts", [](CMeshRecord& r) { r.groupFaceCounts = {1}; }, "materiaux de faces incomplets"},
        {"face material bytes", [](CMeshRecord& r) { r.faceMaterials = {0}; }, "materiaux de faces incomplets"},
        {"corner normals", [](CMeshRecord& r) { r.cornerNormals.resize(5); }, "donnees de coins incompletes"},
        {"edge planes", [](CMeshRecord& r) { r.edgePlanes.resize(5); }, "plans d'aretes incomplets"},
        {"vertex weights", [](CMeshRecord& r) { r.vertexWeights.resize(2); }, "donnees de sommets incompletes"},
        {"render vertex of a corner",
         [](CMeshRecord& r) {
             r.cornerRenderVertices = {0, 1, 2, 0, 1, 3};
             r.renderVertexPositions = {0, 1, 2};
             r.renderVertexNormals = {0, 0, 0};
             r.normals = {{0, 0, 1}};
         },
         "sommet de rendu hors limites"},
        {"render vertex normal",
         [](CMeshRecord& r) {
             r.cornerRenderVertices = {0, 1, 2, 0, 1, 2};
             r.renderVertexPositions = {0, 1, 2};
             r.renderVertexNormals = {0, 1, 0};
             r.normals = {{0, 0, 1}};
         },
         "normale de sommet de rendu hors limites"},
        {"more faces than 16-bit numbers",
         [](CMeshRecord& r) {
             r = MakeRecord({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<uint16_t>(65537 * 3, 0));
             r.groupFaceCounts = {};
             r.faceMaterials.assign(65537, 0);
         },
         "trop de sommets ou de faces"},
        {"more render vertices than 16-bit numbers",
         [](CMeshRecord& r) {
             // Every vertex is shared by two corners of different normals.
             std::vector<uint16_t> indices;
             for (uint32_t c = 0; c < 21846 * 3; ++c) indices.push_back(static_cast<uint16_t>(c / 2));
             r = MakeRecord(std::vector<C3DVector>(indices.back() + 1u), indices);
             r.groupFaceCounts = {};
             r.faceMaterials.assign(21846, 0);
             r.materialNames = {"A"};
             for (uint32_t c = 0; c < indices.size(); ++c)
                 r.cornerNormals.push_back(c % 2 ? C3DVector(1, 0, 0) : C3DVector(0, 0, 1));
         },
         "trop de sommets de rendu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeshRecord record = TwoFaceRecord();
        c.spoil(record);
        g_trace.clear();
        const TraceCallback previous = SetTraceCallback(CaptureTrace);
        CCollisionMesh mesh;
        bool built;
        std::vector<std::string> lines;
        {
            LogCapture log;
            built = BuildCollisionMesh(record, mesh, 3);
            lines = log.Result();
        }
        SetTraceCallback(previous);
        EXPECT_FALSE(built);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Erreur( CCollisionMesh \\ Build ) : maillage " + record.name + " invalide, " + c.reason +
                                " !");
        EXPECT_EQ(mesh.faceCount, 0u);
        EXPECT_TRUE(mesh.indices.empty());
        EXPECT_TRUE(mesh.facePlanes.empty());
        EXPECT_EQ(mesh.name, record.name);
        // The face queries answer a rejected mesh with their miss result.
        EXPECT_EQ(IntersectSegmentFace({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, mesh, 0, 3).flags, 0u);
        if (std::string(c.name) == "render vertex normal") {
            EXPECT_EQ(g_trace, std::vector<std::string>{"Error\n"});
        }
    }
}

// A mesh without faces (a marker or an empty group) builds, and the queries
// answer it with their miss result.
TEST(CollisionMesh, MeshWithoutFacesBuilds) {
    for (const uint32_t options : {0u, 3u, 0x13u}) {
        SCOPED_TRACE(options);
        CCollisionMesh mesh;
        std::vector<std::string> lines;
        bool built;
        {
            LogCapture log;
            built = BuildCollisionMesh(MakeRecord({{0, 0, 0}, {1, 0, 0}}, {}), mesh, options);
            lines = log.Result();
        }
        EXPECT_TRUE(built);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(mesh.faceCount, 0u);
        EXPECT_EQ(mesh.vertexCount, 2u);
        EXPECT_TRUE(mesh.facePlanes.empty());
        EXPECT_EQ(IntersectSegmentFace({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, mesh, 0, 3).flags, 0u);
    }
}

TEST(CollisionMesh, FaceQueriesByFaceNumber) {
    CCollisionMesh withEdges;
    CCollisionMesh withoutEdges;
    ASSERT_TRUE(BuildCollisionMesh(TwoFaceRecord(), withEdges, 3));
    ASSERT_TRUE(BuildCollisionMesh(TwoFaceRecord(), withoutEdges, 2));
    struct Case {
        C3DVector s, e;
        uint32_t flags;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 9},  // through the face, from the front
        {{0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 10},  // from the back
        {{0.75f, 0.75f, 1}, {0.75f, 0.75f, -1}, 0},  // beyond the hypotenuse
        {{-0.1f, 0.5f, 1}, {-0.1f, 0.5f, -1}, 0},    // beside edge 2->0
    };
    for (const Case& c : cases) {
        for (const CCollisionMesh* mesh : {&withEdges, &withoutEdges}) {
            const CFlagHit hit = IntersectSegmentFace(c.s, c.e, *mesh, 0, 3);
            EXPECT_EQ(hit.flags, c.flags);
            EXPECT_EQ(hit.flags, IntersectSegmentFace(c.s, c.e, mesh->GetFace(0), 3).flags);
        }
    }
    // Out-of-range face numbers give the miss result.
    EXPECT_EQ(IntersectSegmentFace({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, withEdges, 2, 3).flags, 0u);
    EXPECT_EQ(SweepSphereFace({0.25f, 0.25f, 2}, {0.25f, 0.25f, -2}, 0.5f, withEdges, 9).flags, 0u);
    EXPECT_EQ(SphereFaceContact({0.25f, 0.25f, 0.1f}, 0.5f, withEdges, 9, 15, 0.0f).flags, 0u);
    // In range they are the queries on the face's planes.
    const CHitPair sweep = SweepSphereFace({0.25f, 0.25f, 2}, {0.25f, 0.25f, -2}, 0.5f, withEdges, 0);
    EXPECT_EQ(sweep.flags, 8u);
    ExpectVector(sweep.first, {0.25f, 0.25f, 0.5f});
    EXPECT_EQ(SphereFaceContact({0.25f, 0.25f, 0.1f}, 0.5f, withoutEdges, 0, 15, 0.0f).flags,
              SphereFaceContact({0.25f, 0.25f, 0.1f}, 0.5f, withEdges.GetFace(0), 15, 0.0f).flags);
}

}  // namespace
