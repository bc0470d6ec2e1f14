// Scene databases written by the repository's writer, loaded and drawn by the
// mesh render list on the headless device: a textured wall, a lit wall, and a
// skinned mesh that follows its bone.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/render3d/render_model.h"
#include "tests/engine/render3d/scene_fixtures.h"

using namespace scene_test;

namespace {

class RenderModelTest : public ::testing::Test {
protected:
    void SetUp() override { CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0)); }
    void TearDown() override { CDisplay::Destroy(); }

    // A wall wide enough to fill the view, two-sided, with texture
    // coordinates and normals facing the camera.
    static CMeshRecord Wall(const std::string& material) {
        CMeshRecord m = Square("Wall", 1000, {material});
        m.cornerNormals.assign(6, C3DVector(0, 0, -1));
        m.cornerTexCoords = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
        return m;
    }
    static CMaterialRecord TwoSided(const std::string& name, const std::string& texture, uint32_t diffuse) {
        CMaterialRecord m = Material(name, texture, diffuse);
        m.ambient = 0xFF000000u;
        m.flags = 0x20000000;  // drawn from both sides
        return m;
    }

    // Draws the model and answers the pixel at the centre of the frame.
    uint32_t Draw(CRenderModel& model, std::vector<CSceneLight*> lights, bool skinned) {
        CCamera camera;
        CMeshRenderList list;
        CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
        PushRenderState(false);
        for (CSceneLight* light : lights) list.AddLight(light);
        list.SetCamera(&camera);
        list.ClearQueue();
        if (skinned)
            list.DrawSkinnedScene(model.skeleton, model.scene);
        else
            list.DrawScene(model.scene, true);
        list.Flush();
        list.ClearLights();
        PopRenderState();
        CDisplay::Present();
        return PresentedCentrePixel();
    }

    // Writes the content under the name, reads it back and builds its model.
    void Load(const std::string& name, const tools::CDbContent& content, CSceneDatabase& db, CRenderModel& model) {
        files.Put(name, Write(content));
        db.Create(name.c_str(), &files);
        model.Build(db);
    }

    CFrameInitializer root;
    MemoryFiles files;
};

TEST_F(RenderModelTest, ATexturedWallShowsItsPicture) {
    tools::CDbContent c;
    c.materials = {{"Brick", TwoSided("Brick", "brick.tga", 0xFFFFFFFFu)}};
    c.meshes = {{"Wall", Wall("Brick")}};
    c.nodes = {{"Wall", Node("Wall", "Wall", "", C3DVector(0, 0, 100))}};
    files.Put("brick.tga", SolidTga(4, 4, 24, 0x00C02010u));
    CSceneDatabase db;
    CRenderModel model;
    Load("room.db", c, db, model);
    ASSERT_EQ(model.scene.nodes.size(), 1u);
    ASSERT_NE(db.runtimeMaterials.at("Brick").texture, nullptr);
    EXPECT_NE(db.runtimeMaterials.at("Brick").texture->deviceTexture, nullptr);
    EXPECT_EQ(Draw(model, {}, false), 0xC02010u);
}

// An unlit wall without a picture takes its material colour, also after a
// textured draw left the first texture stage selecting its texture.
TEST_F(RenderModelTest, AnUntexturedWallAfterATexturedOneTakesItsMaterialColour) {
    tools::CDbContent c;
    c.materials = {{"Brick", TwoSided("Brick", "brick.tga", 0xFFFFFFFFu)},
                   {"Paint", TwoSided("Paint", "", 0xFF00FF00u)}};
    c.meshes = {{"Wall", Wall("Brick")}};
    c.nodes = {{"Wall", Node("Wall", "Wall", "", C3DVector(0, 0, 100))}};
    files.Put("brick.tga", SolidTga(4, 4, 24, 0x00C02010u));
    CSceneDatabase brickDb, paintDb;
    CRenderModel brick, paint;
    Load("brick.db", c, brickDb, brick);
    c.meshes = {{"Wall", Wall("Paint")}};
    Load("paint.db", c, paintDb, paint);
    EXPECT_EQ(Draw(paint, {}, false), 0x00FF00u);
    EXPECT_EQ(Draw(brick, {}, false), 0xC02010u);
    EXPECT_EQ(Draw(paint, {}, false), 0x00FF00u);
}

// A half-transparent pane before a wall, the pane first in the scene's
// order: it waits for the wall and blends over it, not over the background.
TEST_F(RenderModelTest, ATransparentPaneIsDrawnAfterTheOpaqueWallBehindIt) {
    tools::CDbContent c;
    CMaterialRecord glass = TwoSided("Glass", "", 0xFF00FF00u);
    glass.transparency = 0.5f;
    c.materials = {{"Brick", TwoSided("Brick", "", 0xFFFF0000u)}, {"Glass", glass}};
    c.meshes = {{"Pane", Wall("Glass")}, {"Wall", Wall("Brick")}};
    c.meshes[0].second.name = "Pane";
    c.nodes = {{"APane", Node("APane", "Pane", "", C3DVector(0, 0, 50))},
               {"Wall", Node("Wall", "Wall", "", C3DVector(0, 0, 100))}};
    CSceneDatabase db;
    CRenderModel model;
    Load("glass.db", c, db, model);
    ASSERT_EQ(model.scene.nodes.size(), 2u);
    ASSERT_EQ(model.scene.nodes[0].name, "APane");
    const uint32_t mixed = Draw(model, {}, false);
    EXPECT_NEAR(int(mixed >> 16 & 0xFF), 0x80, 0x08) << std::hex << mixed;  // the wall through it
    EXPECT_NEAR(int(mixed >> 8 & 0xFF), 0x80, 0x08) << std::hex << mixed;   // the pane
    EXPECT_LT(mixed & 0xFF, 0x08u) << std::hex << mixed;                    // no background
}

TEST_F(RenderModelTest, ALitWallTakesTheLightsColour) {
    tools::CDbContent c;
    c.materials = {{"Paint", TwoSided("Paint", "", 0xFFFFFFFFu)}};
    c.meshes = {{"Wall", Wall("Paint")}};
    c.nodes = {{"Wall", Node("Wall", "Wall", "", C3DVector(0, 0, 100))}};
    CLightRecord sun;
    sun.name = "Sun";
    sun.flags = 2;  // directional, along the light frame's +z: into the wall
    sun.diffuse = 0xFF00FF00u;
    sun.intensity = 1.0f;
    c.lights = {{"Sun", sun}};
    CSceneDatabase db;
    CRenderModel model;
    Load("lit.db", c, db, model);
    ASSERT_EQ(db.lightList.size(), 1u);
    const uint32_t lit = Draw(model, {db.lightList[0].get()}, false);
    EXPECT_EQ(lit & 0xFF00FF, 0u) << std::hex << lit;
    EXPECT_GT(lit >> 8 & 0xFF, 0xF0u) << std::hex << lit;
}

TEST_F(RenderModelTest, ASkinnedMeshFollowsItsBone) {
    tools::CDbContent c;
    c.materials = {{"Skin", TwoSided("Skin", "", 0xFFFF0000u)}};
    CMeshRecord body = Square("Body", 20, {"Skin"});
    // Skinned vertices are placed by their bone alone: the square is built
    // where the bone holds it at its bind pose, 100 ahead of the camera.
    for (C3DVector& v : body.vertices) v.z = 100.0f;
    body.bounds.centre.z = 100.0f;
    body.rigidBoneNames = {"Bone"};
    body.vertexBones.assign(4, 0);
    c.meshes = {{"Body", body}};
    CNodeRecord bone = Node("Bone", "", "", C3DVector(0, 0, 0));
    bone.user = "skeleton";
    c.nodes = {{"Body", Node("Body", "Body", "", C3DVector(0, 0, 0))}, {"Bone", bone}};
    CSceneDatabase db;
    CRenderModel model;
    Load("skin.db", c, db, model);
    ASSERT_EQ(model.skeleton.nodes.size(), 1u);
    const CSceneMesh& mesh = db.runtimeMeshes.at("Body");
    EXPECT_TRUE(mesh.mesh.stateFlags & kRenderMeshSkinned);
    ASSERT_EQ(mesh.mesh.boneMatrices.size(), 1u);

    // At its bind pose the square covers the centre; moved by its bone it
    // leaves it.
    const uint32_t background = 0x000080u;
    EXPECT_NE(Draw(model, {}, true), background);
    db.skeletonRoot.nodes[0]->frame.SetPosition(CFrame::s_pRootFrame, C3DVector(500, 0, 0));
    EXPECT_EQ(Draw(model, {}, true), background);
    db.skeletonRoot.nodes[0]->frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, 0));
    EXPECT_NE(Draw(model, {}, true), background);
}

}  // namespace
