// Runtime objects built from a database: cameras, lights, materials, meshes,
// tracks, the model and skeleton trees, bounds, and the collision objects
// that segments are tested against.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

#include "engine/base/exception.h"
#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/test_util.h"
#include "tools/scene3d/db_writer.h"

namespace scene_objects_test {

using namespace scene3d_test;

// Serves one fixed byte image for any name containing .db and null for anything else, so texture
// files never load; each Open replaces the previous stream and Close releases it.
class COneFileLoader : public CLoader {
public:
    explicit COneFileLoader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::istream* Open(const char* name, std::ios::openmode) override {
        if (std::string(name).find(".db") == std::string::npos) return nullptr;  // no textures here
        m_stream = std::make_unique<std::istringstream>(AsString(m_bytes));
        return m_stream.get();
    }
    void Close(std::istream*) override { m_stream.reset(); }

private:
    std::vector<uint8_t> m_bytes;
    std::unique_ptr<std::istringstream> m_stream;
};

// Names in the tree's node order, used to check the depth-first ordering.
std::vector<std::string> NodeNames(const CModelTree& tree) {
    std::vector<std::string> out;
    for (const auto& node : tree.nodes) out.push_back(node->name);
    return out;
}

// Compares each component within the tolerance.
void ExpectVec(const C3DVector& a, const C3DVector& e, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, e.x, tolerance);
    EXPECT_NEAR(a.y, e.y, tolerance);
    EXPECT_NEAR(a.z, e.z, tolerance);
}

TEST(SceneDatabaseCreate, BuildsEveryRuntimeObjectFromTheSample) {
    tools::CDbContent content = tools::SampleDbContent();
    content.materials[0].second.flags |= 0x20000000u;
    // A copy of Wood keeps its texture name, so both materials should share one texture entry.
    CMaterialRecord second = content.materials[0].second;  // shares the texture
    second.name = "Wood2";
    second.transparency = 3.0f;  // out of range
    content.materials.push_back({"Wood2", second});
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    // Create reads model.db through the loader and builds the runtime objects checked below.
    db.Create("model.db", &loader);

    ASSERT_EQ(db.cameraList.size(), 1u);
    // The first camera becomes current and the single light is the last light.
    EXPECT_EQ(db.currentCamera, db.cameraList[0].get());
    ASSERT_EQ(db.lightList.size(), 1u);
    EXPECT_EQ(db.lastLight, db.lightList[0].get());
    EXPECT_EQ(db.lastLight->name, "Sun");

    // One entry, keyed by file name, although two materials name the texture.
    ASSERT_EQ(db.textures.size(), 1u);
    EXPECT_EQ(db.textures.begin()->first, "wood.tga");
    // The one material model: the opacity is the diffuse colour's alpha.
    const C3DMaterial& wood = db.runtimeMaterials.at("Wood");
    // Transparency 0.25 gives alpha 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(wood.diffuse.alpha, 0.75f);
    // Colour bytes become fractions of 255, so a byte of 16 gives 16/255.
    EXPECT_FLOAT_EQ(wood.ambient.red, 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(wood.diffuse.red, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(wood.ambient.alpha, 128.0f / 255.0f);
    EXPECT_EQ(wood.opacityLevel, 95);
    EXPECT_EQ(wood.flags, kMaterialTile | kMaterialOpacity | 0x40u);
    EXPECT_EQ(wood.texture, &db.textures.at("wood.tga"));
    // Transparency 3 falls outside the range and yields opacity level 0.
    EXPECT_EQ(db.runtimeMaterials.at("Wood2").opacityLevel, 0);

    ASSERT_EQ(db.runtimeMeshes.size(), 2u);
    const CSceneMesh& quad = db.runtimeMeshes.at("Quad");
    EXPECT_EQ(quad.mesh.faceCount, 2u);
    ASSERT_EQ(quad.materials.size(), 1u);
    // Mesh materials point at the runtime material objects held by the database.
    EXPECT_EQ(quad.materials[0], &wood);
    ASSERT_EQ(db.tracks.size(), 1u);
    // The length comes from the sample's one 30-frame animation.
    EXPECT_EQ(db.animationLength, 30.0f);

    // Model: the ordinary nodes; skeleton: the skeleton node alone.
    EXPECT_EQ(NodeNames(db.modelRoot), (std::vector<std::string>{"Root", "Child"}));
    // Child's frame hangs from Root's, and Root's from the model tree's own frame.
    EXPECT_EQ(db.modelRoot.nodes[1]->frame.GetParent(), &db.modelRoot.nodes[0]->frame);
    EXPECT_EQ(db.modelRoot.nodes[0]->frame.GetParent(), &db.modelRoot.frame);
    EXPECT_EQ(db.modelRoot.nodes[1]->mesh, &db.runtimeMeshes.at("Wall"));
    ASSERT_EQ(db.nodeTracks.size(), 2u);
    // nodeTracks runs parallel to the model nodes: Root has no animation, Child has its track.
    EXPECT_EQ(db.nodeTracks[0], nullptr);
    EXPECT_EQ(db.nodeTracks[1], &db.tracks.at("Child"));
    EXPECT_EQ(NodeNames(db.skeletonRoot), std::vector<std::string>{"Bone"});
    EXPECT_EQ(db.skeletonRoot.nodes[0]->frame.GetParent(), &db.skeletonRoot.frame);
    // Bone has no animation, so its bone track is null.
    EXPECT_EQ(db.boneTracks, std::vector<const CAnimationTrack*>{nullptr});
    EXPECT_EQ(db.environment.at("skin"), "");

    // With a skeleton, frames are looked up among the skeleton's nodes only.
    EXPECT_EQ(db.GetRootFrame(), &db.skeletonRoot.frame);
    // Root exists, but it lives in the model tree, which FindFrame does not search once a skeleton
    // exists.
    EXPECT_EQ(db.FindFrame("Bone"), &db.skeletonRoot.nodes[0]->frame);
    EXPECT_EQ(db.FindFrame("Root"), nullptr);
    EXPECT_EQ(db.FindFrame("Nothing"), nullptr);

    // Bounds of Root's quad (centre (1.5, 2.5, 3)) and Child's wall, turned
    // a quarter about z and doubled, around (-1, 4, 3).
    ExpectVec(db.modelBounds.centre, C3DVector(-0.5f, 4.0f, 3.0f));
    EXPECT_NEAR(db.modelBounds.extent[0], 2.5f, 1e-4f);
    EXPECT_NEAR(db.modelBounds.extent[1], 2.0f, 1e-4f);
    EXPECT_NEAR(db.modelBounds.extent[2], 0.02f, 1e-4f);
    // The box stays aligned with the world axes.
    EXPECT_EQ(db.modelBounds.axis[0], C3DVector(1, 0, 0));
    // The radius is the length of the extents, the square root of 2.5² + 2² + 0.02².
    EXPECT_NEAR(db.modelBounds.radius, std::sqrt(2.5f * 2.5f + 4.0f + 0.0004f), 1e-4f);
}

TEST(SceneDatabaseCreate, SkinOneTakesEveryNodeIntoTheSkeleton) {
    tools::CDbContent content = tools::SampleDbContent();
    content.environment.push_back({"skin", "1"});
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    // Index 3 names no camera among the sample's one, so none becomes current.
    db.currentCameraIndex = 3;
    db.Create("model.db", &loader);
    EXPECT_EQ(db.currentCamera, nullptr);
    EXPECT_EQ(NodeNames(db.skeletonRoot), (std::vector<std::string>{"Root", "Bone", "Child"}));
    // With skin 1, Child keeps its place under Root inside the skeleton.
    EXPECT_EQ(db.skeletonRoot.nodes[2]->frame.GetParent(), &db.skeletonRoot.nodes[0]->frame);
    EXPECT_EQ(db.boneTracks.size(), 3u);
    // Bone tracks follow the skeleton nodes, so Child's track is third.
    EXPECT_EQ(db.boneTracks[2], &db.tracks.at("Child"));
}

TEST(SceneDatabaseCreate, OrdinaryChildrenOfSkeletonNodesHangFromTheModelRoot) {
    tools::CDbContent content = tools::SampleDbContent();
    CNodeRecord hand;
    hand.name = "Hand";
    hand.parentName = "Bone";
    CNodeRecord flagged;  // a skeleton node by its flags alone
    flagged.name = "Finger";
    flagged.parentName = "Hand";
    // Flags 1 alone make Finger a skeleton node although its parent is ordinary.
    flagged.flags = 1;
    content.nodes.push_back({"Hand", hand});
    content.nodes.push_back({"Finger", flagged});
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    db.Create("model.db", &loader);
    // Depth first: Hand comes with Bone, before Child.
    EXPECT_EQ(NodeNames(db.modelRoot), (std::vector<std::string>{"Root", "Hand", "Child"}));
    // Hand's parent Bone is not in the model tree, so Hand hangs from the model root frame.
    EXPECT_EQ(db.modelRoot.nodes[1]->frame.GetParent(), &db.modelRoot.frame);
    EXPECT_EQ(NodeNames(db.skeletonRoot), (std::vector<std::string>{"Bone", "Finger"}));
    // Finger's parent Hand is not in the skeleton, so Finger hangs from the skeleton root frame.
    EXPECT_EQ(db.skeletonRoot.nodes[1]->frame.GetParent(), &db.skeletonRoot.frame);
}

// Two nodes each the other's parent, and an animation without a key: one
// line each; the pair hangs nowhere and the track leaves its node alone.
TEST(SceneDatabaseCreate, ParentCyclesAndKeylessAnimationsAreToldOnce) {
    tools::CDbContent content = tools::SampleDbContent();
    CNodeRecord a, b;
    a.name = "LoopA";
    a.parentName = "LoopB";
    a.meshName = "Quad";
    b.name = "LoopB";
    b.parentName = "LoopA";
    content.nodes.push_back({"LoopA", a});
    content.nodes.push_back({"LoopB", b});
    CAnimationRecord still;
    still.name = "Root";
    still.frameCount = 10;
    content.animations = {{"Root", still}};
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    std::vector<std::string> lines;
    {
        // Lines are read while the capture is still in scope; only those starting with Erreur are
        // kept.
        LogCapture log;
        db.Create("loop.db", &loader);
        for (const std::string& line : log.Lines())
            if (line.rfind("Erreur", 0) == 0) lines.push_back(line);
    }
    // One line for the keyless track and one counting both cycle nodes together, each said once.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Erreur( CAnimationTrack \\ Build ) : animation Root sans cle !",
                         "Erreur( CSceneDatabase \\ Create ) : loop.db : 2 noeud(s) sans racine (parent absent ou cycle) !"}));
    // Neither loop node reaches the model tree.
    EXPECT_EQ(NodeNames(db.modelRoot), (std::vector<std::string>{"Root", "Child"}));
    CFrame& root = db.modelRoot.nodes[0]->frame;
    C3DVector before, after;
    root.GetPosition(before, CFrame::s_pRootFrame);
    // Evaluating the keyless track at frame 5 must leave Root where it was.
    CAnimationTrack::Evaluate(db.tracks.at("Root"), 5.0f, &root, 0xFF);
    root.GetPosition(after, CFrame::s_pRootFrame);
    ExpectVec(after, before);
}

TEST(SceneDatabaseCreate, WithoutNodesEveryMeshHangsFromTheRootFrame) {
    tools::CDbContent content = tools::SampleDbContent();
    content.nodes.clear();
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    db.Create("model.db", &loader);
    EXPECT_EQ(NodeNames(db.modelRoot), (std::vector<std::string>{"Quad", "Wall"}));
    // Each mesh becomes a node named after it, whose frame hangs straight from
    // CFrame::s_pRootFrame rather than from the model tree's frame.
    EXPECT_EQ(db.modelRoot.nodes[0]->frame.GetParent(), CFrame::s_pRootFrame);
    EXPECT_TRUE(db.skeletonRoot.nodes.empty() && db.nodeTracks.empty());
    // Without a skeleton, the model tree's frame is the root frame and the tree FindFrame
    // searches.
    EXPECT_EQ(db.GetRootFrame(), &db.modelRoot.frame);
    EXPECT_EQ(db.FindFrame("Wall"), &db.modelRoot.nodes[1]->frame);
    EXPECT_EQ(db.animationLength, 0.0f);
    // With both meshes unmoved, their joint bounds centre on (1, 1, 0).
    ExpectVec(db.modelBounds.centre, C3DVector(1.0f, 1.0f, 0.0f));
}

TEST(SceneDatabaseCreate, DeepHierarchiesBuildAndGoAway) {
    // A chain of nodes each under the previous one, every fourth showing a mesh.
    tools::CDbContent content;
    content.meshes = {tools::SampleDbContent().meshes[0]};
    const int depth = 10000;
    for (int i = 0; i < depth; ++i) {
        CNodeRecord n;
        n.name = "n" + std::to_string(i);
        n.parentName = i == 0 ? "" : "n" + std::to_string(i - 1);
        // Each node sits 1 above its parent, so node i is at z = i + 1 in world space.
        n.position = C3DVector(0, 0, 1);
        if (i % 4 == 0) n.meshName = "Quad";
        content.nodes.push_back({n.name, n});
    }
    COneFileLoader loader(tools::WriteDbFile(content, 18, 18));
    auto db = std::make_unique<CSceneDatabase>();
    db->Create("deep.db", &loader);
    db->CreateObjects({});
    ASSERT_EQ(db->modelRoot.nodes.size(), static_cast<size_t>(depth));
    EXPECT_NEAR(db->modelBounds.centre.z, depth / 2.0f - 1.5f, 1.0f);
    // The segment falls from z = 3.5 to 0 and meets n0's quad at z = 1; n4's quad at z = 5 lies
    // above its start.
    const CSegmentHit hit = db->IntersectSegment(C3DVector(0.25f, 0.25f, 3.5f), C3DVector(0.25f, 0.25f, 0), 0);
    ExpectVec(hit.point, C3DVector(0.25f, 0.25f, 1));
    // Destroying the database tears down the whole 10000-deep chain.
    db.reset();
}

TEST(SceneDatabaseCreate, NothingToLoadBuildsNothing) {
    CSceneDatabase db;
    // With no loader and a name without .db, nothing is built and a segment finds no frame.
    db.Create("not a database", nullptr);
    EXPECT_TRUE(db.modelRoot.nodes.empty() && db.cameraList.empty());
    EXPECT_EQ(db.currentCamera, nullptr);
    EXPECT_EQ(db.lastLight, nullptr);
    EXPECT_EQ(db.modelBounds.radius, 0.0f);
    EXPECT_EQ(db.IntersectSegment(C3DVector(0, 0, 1), C3DVector(0, 0, -1), 0).frame, nullptr);

    // Create lets the reader's exception out and leaves no cameras or model nodes behind.
    COneFileLoader newer({0xFF, 0, 0, 0, 19, 0, 0, 0});
    CSceneDatabase rejected;
    EXPECT_THROW(rejected.Create("newer.db", &newer), Halvane::CException);
    EXPECT_TRUE(rejected.cameraList.empty() && rejected.modelRoot.nodes.empty());
}

// A floor quad (facing +z, one unit wide) shown by the named instances.
CSceneDatabase* Floors(CSceneDatabase& db, const std::vector<std::pair<std::string, CNodeRecord>>& nodes) {
    tools::CDbContent content;
    content.meshes = {tools::SampleDbContent().meshes[0]};
    content.nodes = nodes;
    std::istringstream in = AsStream(tools::WriteDbFile(content, 18, 18));
    // Loads from memory rather than through a loader, then builds the collision objects and their
    // node tree.
    db.Load(in);
    db.CreateObjects({});
    return &db;
}

CNodeRecord Floor(const std::string& name, const C3DVector& position, float scale = 1.0f,
                  const std::string& parent = "") {
    CNodeRecord n;
    n.name = name;
    n.meshName = "Quad";
    n.position = position;
    n.scale = scale;
    n.parentName = parent;
    return n;
}

TEST(SceneDatabaseIntersect, NearestFrontHitInWorldSpace) {
    CSceneDatabase db;
    // High is at z = 2, Low at z = -3, and Moved, High's child, is 10 along x from it.
    Floors(db, {{"High", Floor("High", C3DVector(0, 0, 2))},
                {"Low", Floor("Low", C3DVector(0, 0, -3))},
                {"Moved", Floor("Moved", C3DVector(10, 0, 0), 1.0f, "High")}});
    ASSERT_EQ(db.objectRoot.nodes.size(), 3u);
    // Depth first: Moved follows High, its parent.
    EXPECT_EQ(NodeNames(db.objectRoot), (std::vector<std::string>{"High", "Moved", "Low"}));
    EXPECT_EQ(db.objectRoot.nodes[1]->frame.GetParent(), &db.objectRoot.nodes[0]->frame);

    // Falling from z = 10, the segment meets High at z = 2 before Low at z = -3.
    const CSegmentHit hit = db.IntersectSegment(C3DVector(0.25f, 0.5f, 10), C3DVector(0.25f, 0.5f, -10), 0.0001f);
    EXPECT_EQ(hit.frame, &db.objectRoot.nodes[0]->frame);
    EXPECT_EQ(hit.object, &db.objects.at("Quad"));
    ExpectVec(hit.point, C3DVector(0.25f, 0.5f, 2));

    // The child instance sits 10 along x from its parent, at the parent's height.
    const CSegmentHit moved = db.IntersectSegment(C3DVector(10.25f, 0.5f, 10), C3DVector(10.25f, 0.5f, -10), 0);
    EXPECT_EQ(moved.frame, &db.objectRoot.nodes[1]->frame);
    ExpectVec(moved.point, C3DVector(10.25f, 0.5f, 2));

    // From below only the backs are met; a segment short of the faces meets nothing.
    for (const auto& [from, to] : {std::pair{C3DVector(0.25f, 0.5f, -10), C3DVector(0.25f, 0.5f, 10)},
                                   std::pair{C3DVector(0.25f, 0.5f, 10), C3DVector(0.25f, 0.5f, 2.5f)}}) {
        const CSegmentHit none = db.IntersectSegment(from, to, 0.0001f);
        EXPECT_EQ(none.frame, nullptr);
        EXPECT_EQ(none.object, nullptr);
        // A miss reports a null frame and object and a zero point.
        EXPECT_EQ(none.point, C3DVector(0, 0, 0));
    }
}

TEST(SceneDatabaseIntersect, TiesKeepTheFirstAndDistancesAreLocal) {
    CSceneDatabase db;
    // Two identical floors in the same place, so the segment meets both at equal distance.
    Floors(db, {{"A", Floor("A", C3DVector(0, 0, 0))}, {"B", Floor("B", C3DVector(0, 0, 0))}});
    const CSegmentHit tie = db.IntersectSegment(C3DVector(0.5f, 0.25f, 1), C3DVector(0.5f, 0.25f, -1), 0);
    // The tie goes to A, first in node order.
    EXPECT_EQ(tie.frame, &db.objectRoot.nodes[0]->frame);

    // A big floor further away in world space is nearer in its own space.
    CSceneDatabase scaled;
    Floors(scaled, {{"Big", Floor("Big", C3DVector(0, 0, -4), 10.0f)}, {"Small", Floor("Small", C3DVector(0, 0, 0))}});
    // The start lies 9 above Big, which is 0.9 in Big's tenfold units, against 5 above Small, so
    // Big wins.
    const CSegmentHit hit = scaled.IntersectSegment(C3DVector(0.5f, 0.5f, 5), C3DVector(0.5f, 0.5f, -10), 0);
    EXPECT_EQ(hit.frame, &scaled.objectRoot.nodes[0]->frame);
    ExpectVec(hit.point, C3DVector(0.5f, 0.5f, -4));
}

TEST(SceneDatabaseIntersect, OnlyTheNamedMeshesBecomeObjects) {
    tools::CDbContent content = tools::SampleDbContent();
    std::istringstream in = AsStream(tools::WriteDbFile(content, 18, 18));
    CSceneDatabase db;
    db.Load(in);
    // Only Wall is built as an object, while objectRoot still takes all three nodes.
    db.CreateObjects({"Wall"});
    ASSERT_EQ(db.objects.size(), 1u);
    EXPECT_EQ(db.objects.begin()->first, "Wall");
    EXPECT_EQ(NodeNames(db.objectRoot), (std::vector<std::string>{"Root", "Bone", "Child"}));
    EXPECT_EQ(db.objectRoot.nodes[0]->object, nullptr);  // shows Quad, which was not built
    // Child shows Wall and gets the built object.
    EXPECT_EQ(db.objectRoot.nodes[2]->object, &db.objects.at("Wall"));
}

}  // namespace scene_objects_test
