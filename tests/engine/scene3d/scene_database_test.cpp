// The database object: loading through a loader or from disk, clearing and
// preparing the tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "engine/base/exception.h"
#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/test_util.h"
#include "tools/scene3d/db_writer.h"

using namespace scene3d_test;

namespace {

// A loader over named byte images that records what it was asked.
class CFakeLoader : public CLoader {
public:
    // Records every requested name and mode before looking it up, so a missing file still counts
    // as opened; known names get a fresh stream built from their bytes.
    std::istream* Open(const char* name, std::ios::openmode mode) override {
        opened.emplace_back(name);
        modes.push_back(mode);
        const auto found = files.find(name);
        // Unknown names give null, a result LoadFile must still hand to Close.
        if (found == files.end()) return nullptr;
        streams.push_back(std::make_unique<std::istringstream>(AsString(found->second)));
        return streams.back().get();
    }
    // Only records the pointer, null included, so tests can check which stream came back and how
    // often.
    void Close(std::istream* stream) override { closed.push_back(stream); }

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> opened;
    std::vector<std::ios::openmode> modes;
    std::vector<std::istream*> closed;
    // Owns every stream it handed out, so pointers compared after Close still name live objects.
    std::vector<std::unique_ptr<std::istringstream>> streams;
};

TEST(SceneDatabaseLoadFile, ExtensionIsSoughtAnywhereInTwoCases) {
    const std::vector<uint8_t> file = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
    struct Case {
        const char* name;
        bool loads;
    };
    // Only an all-lower or all-upper .db counts, and it may sit anywhere in the name, as in
    // scene.db.bak.
    const Case cases[] = {{"scene.db", true}, {"SCENE.DB", true}, {"scene.Db", false},
                          {"scene.db.bak", true}, {"scene", false}, {"scene.dB", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeLoader loader;
        loader.files[c.name] = file;
        CSceneDatabase db;
        db.loader = &loader;
        // A stale entry shows LoadFile empties the database whether or not the name is accepted.
        db.environment["stale"] = "x";
        db.LoadFile(c.name, db);
        EXPECT_EQ(db.meshes.size(), c.loads ? 2u : 0u);
        EXPECT_EQ(db.environment.count("stale"), 0u);  // cleared either way
        // A rejected name never reaches Open.
        EXPECT_EQ(loader.opened.size(), c.loads ? 1u : 0u);
        if (c.loads) {
            // The file is asked for as binary input.
            EXPECT_EQ(loader.modes[0], std::ios::in | std::ios::binary);
            ASSERT_EQ(loader.closed.size(), 1u);
            // The stream closed is the very one Open returned.
            EXPECT_EQ(loader.closed[0], loader.streams[0].get());
        }
    }
}

TEST(SceneDatabaseLoadFile, CloseIsCalledWhenOpenFailsAndWhenReadingRaises) {
    CFakeLoader loader;
    CSceneDatabase db;
    db.loader = &loader;
    // Open returns null here, yet Close is still called once, with that null.
    db.LoadFile("missing.db", db);
    ASSERT_EQ(loader.closed.size(), 1u);
    EXPECT_EQ(loader.closed[0], nullptr);
    EXPECT_TRUE(db.meshes.empty());

    // A byte image the reader rejects by throwing.
    loader.files["bad.db"] = {0xFF, 0, 0, 0, 19, 0, 0, 0};
    EXPECT_THROW(db.LoadFile("bad.db", db), Halvane::CException);
    // Close still ran for the stream whose read threw, bringing the count to two.
    EXPECT_EQ(loader.closed.size(), 2u);
}

TEST(SceneDatabaseLoadFile, WithoutLoaderReadsFromDisk) {
    // The process id keeps concurrent runs from sharing a directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvex_scene3d_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> bytes = tools::WriteDbFile(tools::SampleDbContent(), 18, 18);
    // Written in binary mode so the bytes reach disk unchanged.
    std::ofstream(dir / "disk.db", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    CSceneDatabase db;
    // With no loader set, LoadFile opens the path on disk itself.
    db.LoadFile((dir / "disk.db").string().c_str(), db);
    EXPECT_EQ(db.meshes.size(), 2u);
    // A missing file on disk ends with an empty database, since the database is cleared before
    // opening.
    db.LoadFile((dir / "absent.db").string().c_str(), db);
    EXPECT_TRUE(db.meshes.empty());
    std::filesystem::remove_all(dir);
}

TEST(SceneDatabaseClear, KeepsTheExtraTablesWhichLaterReadsAddTo) {
    tools::CDbContent first = tools::SampleDbContent();
    tools::CDbContent second = tools::SampleDbContent();
    // The second file changes the existing EBox's word to 99, adds a box named Other and carries
    // no extra parameters.
    second.extraBoxes[0].second.word = 99;
    second.extraBoxes.push_back({"Other", CExtraBoxRecord()});
    second.extraParameters.clear();

    CSceneDatabase db;
    std::istringstream a = AsStream(tools::WriteDbFile(first, 14, 18));
    db.Load(a);
    db.Clear();
    EXPECT_TRUE(db.environment.empty() && db.meshes.empty() && db.nodes.empty() && db.materials.empty() &&
                db.animations.empty() && db.cameras.empty() && db.lights.empty());
    // Clear leaves the extra tables as the first file filled them.
    EXPECT_EQ(db.extraBoxes.size(), 1u);
    EXPECT_EQ(db.extraParameters.size(), 1u);

    std::istringstream b = AsStream(tools::WriteDbFile(second, 14, 18));
    db.Load(b);
    ASSERT_EQ(db.extraBoxes.size(), 2u);
    // The second read overwrites EBox and adds Other, giving two boxes.
    EXPECT_EQ(db.extraBoxes.at("EBox").word, 99u);
    // The first file's parameter survives a read that brings none.
    EXPECT_EQ(db.extraParameters.size(), 1u);
}

// Two faces over four vertices with one unused vertex between them; the
// second face's corner on vertex 2 turns its normal away.
CMeshRecord SplitMesh(bool secondMaterial) {
    CMeshRecord m;
    m.name = "Split";
    m.materialNames = {"M0", "M1"};
    m.vertices = {C3DVector(0, 0, 0), C3DVector(9, 9, 9), C3DVector(1, 0, 0), C3DVector(0, 1, 0),
                  C3DVector(1, 1, 0)};
    m.vertexCount = 5;
    m.faceCount = 2;
    m.cornerCount = 6;
    // Face 0 uses vertices 0, 2, 3 and face 1 uses 3, 2, 4; vertex 1 is never referenced.
    m.indices = {0, 2, 3, 3, 2, 4};
    m.vertexBones = {0, 1, 2, 3, 4};
    // Both faces use material 0, or face 1 uses M1.
    m.faceMaterials = {0, static_cast<uint8_t>(secondMaterial ? 1 : 0)};
    const C3DVector up(0, 0, 1), side(1, 0, 0);
    // The fifth corner, face 1 at vertex 2, is the one turned sideways.
    m.cornerNormals = {up, up, up, up, side, C3DVector(0, 0, 1.01f)};  // the last one is close enough
    m.facePlanes = {CPlane{up, 0}, CPlane{up, 0}};
    m.edgePlanes.assign(6, CPlane{up, 0});
    return m;
}

TEST(SceneDatabasePrepare, SplitsRenderVerticesByNormalAndMaterialAndDropsUnusedVertices) {
    struct Case {
        bool secondMaterial;
        std::vector<uint16_t> faceCounts, positions, normalIndices, perMaterial, cornerRender;
        size_t normals;
    };
    // Vertices after dropping vertex 1: 0, 2->1, 3->2, 4->3.
    const Case cases[] = {
        {false, {2, 0}, {0, 1, 1, 2, 3}, {0, 1, 2, 3, 4}, {5, 0}, {0, 1, 3, 3, 2, 4}, 5},
        {true, {1, 1}, {0, 1, 2, 1, 2, 3}, {0, 1, 2, 3, 2, 4}, {3, 3}, {0, 1, 2, 4, 3, 5}, 5},
    };
    // With one material, all five render vertices are in group 0 and vertex 2 splits into an up
    // and a side render vertex; with two materials, face 1 forms a second group of three whose up
    // corner at vertex 3 reuses normal index 2 from group 0, so both cases keep five normals, one
    // per distinct vertex and normal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondMaterial);
        CSceneDatabase db;
        db.meshes["Split"] = SplitMesh(c.secondMaterial);
        db.version = 5;
        // Prepare also raises the database and this mesh from version 5 to 18.
        db.Prepare(0);
        const CMeshRecord& m = db.meshes.at("Split");
        EXPECT_EQ(db.version, 18u);
        EXPECT_EQ(m.version, 18u);
        EXPECT_EQ(m.groupFaceCounts, c.faceCounts);
        EXPECT_EQ(m.renderVertexPositions, c.positions);
        EXPECT_EQ(m.renderVertexNormals, c.normalIndices);
        EXPECT_EQ(m.groupRenderVertexCounts, c.perMaterial);
        EXPECT_EQ(m.cornerRenderVertices, c.cornerRender);
        EXPECT_EQ(m.normals.size(), c.normals);
        // Dropping unused vertex 1 leaves four, and indices and bones shift down to match.
        EXPECT_EQ(m.vertexCount, 4u);
        EXPECT_EQ(m.vertices, (std::vector<C3DVector>{C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0),
                                                      C3DVector(1, 1, 0)}));
        EXPECT_EQ(m.vertexBones, (std::vector<uint8_t>{0, 2, 3, 4}));
        EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        // Once render data exists, the face and edge planes, face materials and corner normals are
        // emptied.
        EXPECT_TRUE(m.facePlanes.empty() && m.edgePlanes.empty() && m.faceMaterials.empty() &&
                    m.cornerNormals.empty());
    }
}

TEST(SceneDatabasePrepare, PreparedMeshesStillBuildCollisionMeshes) {
    CSceneDatabase db;
    db.meshes["Split"] = SplitMesh(true);
    db.Prepare(0);
    CCollisionMesh mesh;
    // The collision mesh is built from the prepared data alone, finding both faces and the six
    // render vertices of the two-material case.
    EXPECT_TRUE(BuildCollisionMesh(db.meshes.at("Split"), mesh, 0x13));
    EXPECT_EQ(mesh.faceCount, 2u);
    EXPECT_EQ(mesh.renderVertexCount, 6u);
}

TEST(SceneDatabasePrepare, DamagedMeshesArePreparedWithoutReadingOutOfRange) {
    CSceneDatabase db;
    CMeshRecord m = SplitMesh(true);
    m.indices[4] = 40;          // no such vertex
    m.cornerNormals.resize(2);  // too few normals
    m.faceMaterials = {7};      // too few, and past the materials
    db.meshes["Bad"] = m;
    // With these faults Prepare builds no render vertices and renumbers nothing instead of reading
    // past a table.
    db.Prepare(kPrepareLinearKeys);
    EXPECT_TRUE(db.meshes.at("Bad").cornerRenderVertices.empty());
    EXPECT_EQ(db.meshes.at("Bad").vertices.size(), 5u);  // nothing renumbered
}

TEST(SceneDatabasePrepare, TangentsAndLinearKeys) {
    CAnimationRecord a;
    a.name = "A";
    // Keys at frames 0, 10 and 20 move 10 along x each time, an evenly paced line.
    for (uint32_t i = 0; i < 3; ++i) {
        CSplinePositionKey k;
        k.frame = 10 * i;
        k.value = C3DVector(10.0f * static_cast<float>(i), 0, 0);
        a.splinePositionKeys.push_back(k);
        CSplineRotationKey r;
        r.frame = 10 * i;
        r.value = CQuaternion(C3DVector(0, 0, 1), 0.5f * static_cast<float>(i));
        r.params[0] = 1.0f;  // full tension: flat tangents
        a.splineRotationKeys.push_back(r);
    }
    // A linear key set beside the spline keys; the conversion below replaces it.
    a.linearPositionKeys = {{0, C3DVector(5, 5, 5)}};
    CAnimationRecord linearOnly;
    linearOnly.linearPositionKeys = {{3, C3DVector(1, 2, 3)}};

    CSceneDatabase db;
    db.animations["A"] = a;
    db.animations["L"] = linearOnly;
    db.Prepare(0);
    const CAnimationRecord& p = db.animations.at("A");
    for (const CSplinePositionKey& k : p.splinePositionKeys) {
        EXPECT_NEAR(k.tangentIn.x, 10.0f, 1e-4f);  // an even line: the chord at every key
        EXPECT_NEAR(k.tangentOut.x, 10.0f, 1e-4f);
    }
    for (const CSplineRotationKey& k : p.splineRotationKeys) {
        // A dot of 1 with the unit key means each tangent matches its key, the flat case.
        EXPECT_NEAR(Dot(k.tangentIn, k.value), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(k.tangentOut, k.value), 1.0f, 1e-5f);
    }

    // kPrepareLinearKeys turns spline keys into linear ones and empties the spline lists; the
    // three converted position keys replace the single linear one.
    db.Prepare(kPrepareLinearKeys);
    const CAnimationRecord& linear = db.animations.at("A");
    EXPECT_TRUE(linear.splinePositionKeys.empty() && linear.splineRotationKeys.empty() &&
                linear.splineScaleKeys.empty());
    ASSERT_EQ(linear.linearPositionKeys.size(), 3u);
    EXPECT_EQ(linear.linearPositionKeys[2].frame, 20u);
    EXPECT_EQ(linear.linearPositionKeys[2].value, C3DVector(20, 0, 0));
    // Three rotation keys come from the three spline rotations; scale had no spline keys and stays
    // empty.
    EXPECT_EQ(linear.linearRotationKeys.size(), 3u);
    EXPECT_TRUE(linear.linearScaleKeys.empty());
    // A record that had only linear keys keeps them.
    ASSERT_EQ(db.animations.at("L").linearPositionKeys.size(), 1u);
    EXPECT_EQ(db.animations.at("L").linearPositionKeys[0].value, C3DVector(1, 2, 3));
}

}  // namespace
