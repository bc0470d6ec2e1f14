// The processor vertex pipeline over small built meshes: array growth, clip
// codes and face culling, projection, texture coordinates, lighting and fog,
// and the per-object draw sequence of a scene with its stream walk.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/display.h"
#include "engine/render3d/occlusion_pyramid.h"
#include "engine/render3d/scene_manager.h"
#include "engine/render3d/scene_renderer.h"
#include "tests/engine/render3d/scene_fixtures.h"

using namespace scene_test;

namespace {

constexpr uint32_t kObjectKey = kPassTransform | kPassClassifyBox;

class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0));
        camera.SetCenter(32.0f, 24.0f);
        camera.SetViewport(0, 0, 63, 47);
        camera.SetFieldOfView(CCamera::kDefaultFieldOfView, 64, 48, 64, 48);
        camera.SetNear(5.0f);
        camera.SetFar(150.0f);
    }
    void TearDown() override { CDisplay::Destroy(); }

    // Faces: one at depth 100, one reaching depth 200, one wholly at 200.
    static CMeshRecord Steps() {
        CMeshRecord m;
        m.name = "Steps";
        m.vertices = {C3DVector(-1, -1, 100), C3DVector(1, -1, 100), C3DVector(1, 1, 100),
                      C3DVector(-1, 1, 200),  C3DVector(1, -1, 200), C3DVector(1, 1, 200)};
        m.vertexCount = 6;
        m.faceCount = 3;
        m.cornerCount = 9;
        m.indices = {0, 2, 1, 0, 3, 2, 3, 5, 4};
        m.materialNames = {"M"};
        m.groupFaceCounts = {3};
        m.faceMaterials = {0, 0, 0};
        m.bounds = COrientedBox(C3DVector(0, 0, 150), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1,
                                1, 50);
        m.bounds.UpdateRadius();
        return m;
    }
    // A square at the node's origin facing the camera, with corner normals
    // (so it has lit vertices) and texture coordinates.
    static CMeshRecord LitSquare() {
        CMeshRecord m = Square("Lit", 10, {"M"});
        m.cornerNormals.assign(6, C3DVector(0, 0, -1));
        m.cornerTexCoords = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
        m.bounds.UpdateRadius();
        return m;
    }
    static CCollisionMesh Build(const CMeshRecord& record) {
        CCollisionMesh mesh;
        EXPECT_TRUE(BuildCollisionMesh(record, mesh, kMeshBuildDrawingData));
        return mesh;
    }

    CFrameInitializer root;
    CCamera camera;
};

TEST_F(SceneRendererTest, ArraysGrowInStepsAndObjectSettingsReset) {
    // Each from the manager's 2048 positions.
    const uint32_t cases[][2] = {{100, 2048}, {2048, 2048}, {2049, 4096}, {4096, 6144}};
    for (const auto& c : cases) {
        CSceneRenderer grown(2048, 2048, 16);
        CCollisionMesh object;
        object.vertexCount = c[0];
        grown.Reserve(object);
        EXPECT_EQ(grown.positionCount, c[1]) << c[0];
        EXPECT_EQ(grown.viewPositions.size(), c[1]);
        EXPECT_EQ(grown.screenVertices.size(), c[1]);
        EXPECT_EQ(grown.faceCount, 2048u);
    }
    CSceneRenderer renderer(2048, 2048, 16);
    std::vector<CSceneLight> lights(17);
    for (CSceneLight& light : lights) renderer.AddLight(&light);
    EXPECT_EQ(renderer.lightRecordCount, 24u);
    renderer.RemoveLight(&lights[3]);
    EXPECT_EQ(renderer.lights.size(), 16u);
    EXPECT_EQ(renderer.lights[3], &lights[4]);

    EXPECT_EQ(renderer.stageMode[1], kModeOff);
    renderer.stageMode[0] = 16;
    renderer.colourMode = 1;
    renderer.currentDiffuse = renderer.diffuseColours.data();
    renderer.EndObject();
    EXPECT_EQ(renderer.stageMode[0], 0);
    EXPECT_EQ(renderer.stageMode[1], 0);
    EXPECT_EQ(renderer.colourMode, kModeOff);
    EXPECT_EQ(renderer.currentDiffuse, nullptr);
}

TEST_F(SceneRendererTest, ClipCodesCullFacesAndProjectTheUsedPositions) {
    CSceneRenderer renderer(2048, 2048, 16);
    const CCollisionMesh steps = Build(Steps());
    CFrame frame(CFrame::s_pRootFrame, C3DVector(), CQuaternion(), 1.0f);
    uint32_t flags = kObjectKey;
    renderer.Prepare(camera, frame, steps, flags);
    EXPECT_FALSE(flags & kPassInside);
    EXPECT_EQ(renderer.positionCodes[0], kCodeUsed);
    EXPECT_EQ(renderer.positionCodes[3], uint32_t(kCodeUsed) | kClipFar);
    EXPECT_EQ(renderer.positionCodes[4], kClipFar);  // only its hidden face uses it
    EXPECT_EQ(renderer.currentFaceCodes[0], 0);
    EXPECT_EQ(renderer.currentFaceCodes[1], kClipFar);
    EXPECT_EQ(renderer.currentFaceCodes[2], kCodeHidden);
    // Position 2 at (1, 1, 100): the screen centre plus one focal length / 100.
    EXPECT_FLOAT_EQ(renderer.screenVertices[2].x, 32.0f + camera.m_focalX / 100.0f);
    EXPECT_FLOAT_EQ(renderer.screenVertices[2].w, 0.01f);
    EXPECT_FLOAT_EQ(renderer.screenVertices[2].z, camera.m_depthScale - camera.m_depthScaleNear * 0.01f);

    // Wholly inside: no clip tests, visible faces 0 and corners exactly 0x80.
    camera.SetFar(1000.0f);
    flags = kObjectKey;
    renderer.Prepare(camera, frame, steps, flags);
    EXPECT_TRUE(flags & kPassInside);
    EXPECT_EQ(renderer.allClip, 0u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(renderer.currentFaceCodes[f], 0) << f;
    for (int p = 0; p < 6; ++p) EXPECT_EQ(renderer.positionCodes[p], kCodeUsed) << p;

    // Turned around, every face is seen from behind; moved aside, the box is
    // outside and the object culled.
    CFrame turned(CFrame::s_pRootFrame, C3DVector(0, 0, 300), CQuaternion(C3DVector(0, 1, 0), 3.14159265f), 1.0f);
    flags = kObjectKey;
    renderer.Prepare(camera, turned, steps, flags);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(renderer.currentFaceCodes[f], kCodeHidden) << f;
    CFrame aside(CFrame::s_pRootFrame, C3DVector(5000, 0, 0), CQuaternion(), 1.0f);
    renderer.Prepare(camera, aside, steps, flags);
    EXPECT_TRUE(renderer.allClip & kCodeClipMask);

    // A one-shot face mask hides face 0 for the next object only.
    const uint8_t mask[3] = {0, 1, 1};
    renderer.faceMask = mask;
    flags = kObjectKey;
    renderer.Prepare(camera, frame, steps, flags);
    EXPECT_EQ(renderer.currentFaceCodes[0], kCodeHidden);
    EXPECT_EQ(renderer.faceMask, nullptr);
    renderer.Prepare(camera, frame, steps, flags);
    EXPECT_EQ(renderer.currentFaceCodes[0], 0);
}

// A mesh whose positions follow the nodes of a model, run by run: each run
// is placed by its own node; a node with an empty run is skipped; culling
// uses normals computed in camera space.
TEST_F(SceneRendererTest, NodeRunsPlaceEachRunByItsNodeAndCullByComputedNormals) {
    // Two triangles at depth 0 of their node: the first facing the camera,
    // the second turned away (its corners in the other order).
    CMeshRecord record;
    record.name = "Runs";
    record.vertices = {C3DVector(-1, -1, 0), C3DVector(1, 1, 0), C3DVector(1, -1, 0),
                       C3DVector(-1, -1, 0), C3DVector(1, -1, 0), C3DVector(1, 1, 0)};
    record.vertexCount = 6;
    record.faceCount = 2;
    record.cornerCount = 6;
    record.indices = {0, 1, 2, 3, 4, 5};
    record.materialNames = {"M"};
    record.groupFaceCounts = {2};
    record.faceMaterials = {0, 0};
    record.bounds = COrientedBox(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1, 1);
    CCollisionMesh mesh = Build(record);
    mesh.nodeRunLengths = {3, 0, 3};

    CModelTree model;
    CNodeRecord node;
    for (float z : {100.0f, 5000.0f, 120.0f})
        model.nodes.push_back(std::make_unique<CModelNode>(nullptr, nullptr, &model.frame, node, CQuaternion(),
                                                           C3DVector(0, 0, z), 1.0f, 0u));
    CSceneRenderer renderer(2048, 2048, 16);
    uint32_t flags = kPassTransform | kPassDeforming;
    renderer.PrepareNodeRuns(camera, model, mesh, flags);
    // Each run in its own node's place; the empty run of the far node moves
    // nothing.
    EXPECT_FLOAT_EQ(renderer.viewPositions[1].z, 100.0f);
    EXPECT_FLOAT_EQ(renderer.viewPositions[4].z, 120.0f);
    EXPECT_TRUE(flags & kPassInside);  // no position clipped
    EXPECT_EQ(renderer.allClip, 0u);
    EXPECT_EQ(renderer.currentFaceCodes[0], 0);
    EXPECT_EQ(renderer.currentFaceCodes[1], kCodeHidden);
    EXPECT_FLOAT_EQ(renderer.screenVertices[1].x, 32.0f + camera.m_focalX / 100.0f);
    EXPECT_FLOAT_EQ(renderer.screenVertices[1].w, 0.01f);

    // The second node beyond the far plane: its run is clipped, the first
    // stays; face planes are not used, so no face-plane culling runs.
    model.nodes[2]->frame.SetPosition(&model.frame, C3DVector(0, 0, 400));
    flags = kPassTransform | kPassDeforming;
    renderer.PrepareNodeRuns(camera, model, mesh, flags);
    EXPECT_FALSE(flags & kPassInside);
    EXPECT_EQ(renderer.positionCodes[0], kCodeUsed);
    EXPECT_EQ(renderer.positionCodes[4] & kCodeClipMask, kClipFar);
    EXPECT_EQ(renderer.currentFaceCodes[1], kCodeHidden);

    // Both nodes beyond far: the object is culled and nothing is projected.
    model.nodes[0]->frame.SetPosition(&model.frame, C3DVector(0, 0, 400));
    flags = kPassTransform | kPassDeforming;
    renderer.PrepareNodeRuns(camera, model, mesh, flags);
    EXPECT_EQ(renderer.allClip & kCodeClipMask, kClipFar);
}

// Single faces hidden by the occlusion pyramid, and faces whose rectangle
// misses the viewport when positions were clipped.
TEST_F(SceneRendererTest, OccludeFacesHidesTheFacesThePyramidHides) {
    CSceneRenderer renderer(2048, 2048, 16);
    const CCollisionMesh steps = Build(Steps());
    CFrame frame(CFrame::s_pRootFrame, C3DVector(), CQuaternion(), 1.0f);
    camera.SetFar(1000.0f);
    uint32_t flags = kObjectKey;
    renderer.Prepare(camera, frame, steps, flags);
    ASSERT_EQ(renderer.currentFaceCodes[0], 0);
    ASSERT_EQ(renderer.currentFaceCodes[1], 0);
    // Without an occlusion buffer nothing changes.
    renderer.OccludeFaces(camera, steps);
    EXPECT_EQ(renderer.currentFaceCodes[0], 0);

    COcclusionPyramid pyramid(64);
    pyramid.SetViewport(64, 48);
    pyramid.Clear();
    // An occluder at depth 50 over the whole screen hides both faces; one
    // at depth 150 only the faces wholly behind it (the second reaches 100).
    pyramid.DrawOccluder(0, 0, 63, 47, 1.0f / 50.0f);
    pyramid.Build();
    renderer.occlusionBuffer = &pyramid;
    renderer.OccludeFaces(camera, steps);
    EXPECT_EQ(renderer.currentFaceCodes[0], kCodeHidden);
    EXPECT_EQ(renderer.currentFaceCodes[1], kCodeHidden);

    flags = kObjectKey;
    renderer.occlusionBuffer = nullptr;
    renderer.Prepare(camera, frame, steps, flags);
    pyramid.Clear();
    pyramid.DrawOccluder(0, 0, 63, 47, 1.0f / 150.0f);
    pyramid.Build();
    renderer.occlusionBuffer = &pyramid;
    renderer.OccludeFaces(camera, steps);
    EXPECT_EQ(renderer.currentFaceCodes[0], 0);  // at depth 100, before the occluder
    EXPECT_EQ(renderer.currentFaceCodes[1], 0);  // reaches 100 too

    // Moved off the screen with clipped positions: hidden by the viewport
    // test, whatever the pyramid holds.
    pyramid.Clear();
    pyramid.Build();
    CFrame aside(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 1.0f);
    renderer.occlusionBuffer = nullptr;
    camera.SetFar(150.0f);
    flags = kObjectKey;
    renderer.Prepare(camera, aside, steps, flags);
    ASSERT_NE(renderer.anyClip, 0u);
    ASSERT_EQ(renderer.currentFaceCodes[0], 0);
    for (int p = 0; p < 3; ++p) renderer.screenVertices[p].x += 1000.0f;  // the face off the right edge
    renderer.occlusionBuffer = &pyramid;
    renderer.OccludeFaces(camera, steps);
    EXPECT_EQ(renderer.currentFaceCodes[0], kCodeHidden);
    EXPECT_EQ(renderer.currentFaceCodes[1], kClipFar);  // clipped by far: not tested
}

TEST_F(SceneRendererTest, TextureStagesCopyTransformOrGenerateCoordinates) {
    CSceneRenderer renderer(2048, 2048, 16);
    const CCollisionMesh square = Build(LitSquare());
    ASSERT_TRUE(square.stateFlags & kObjectSecondCoords);
    CFrame frame(CFrame::s_pRootFrame, C3DVector(0, 0, 100), CQuaternion(), 1.0f);
    uint32_t flags = kObjectKey;
    renderer.Prepare(camera, frame, square, flags);

    // After EndObject both stages take the mesh's own coordinates.
    renderer.EndObject();
    EXPECT_EQ(renderer.GenerateTexCoords(camera, frame, square, flags), 3u);
    EXPECT_EQ(static_cast<const void*>(renderer.stageResult[1]), static_cast<const void*>(&square.cornerTexCoords[0]));

    // Scaled and moved, and planar from a face facing -z: a = (1, 0, 0), b = (0, -1, 0).
    renderer.stageMode[0] = 2;
    renderer.stageScale[0] = CUV{2.0f, 3.0f};
    renderer.stageOffset[0] = CUV{0.5f, 0.25f};
    renderer.stageMode[1] = 16;
    EXPECT_EQ(renderer.GenerateTexCoords(camera, frame, square, flags), 3u);
    EXPECT_FLOAT_EQ(renderer.stageResult[0][1].u, 1.0f * 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(renderer.stageResult[0][1].v, 1.0f * 3.0f + 0.25f);
    const C3DVector& q = square.vertices[square.indices[1]];
    EXPECT_FLOAT_EQ(renderer.stageResult[1][1].u, q.x * 0.004f);
    EXPECT_FLOAT_EQ(renderer.stageResult[1][1].v, -q.y * 0.004f);

    // Modes the pass does not know give no coordinates.
    renderer.stageMode[0] = 5;
    renderer.stageMode[1] = kModeOff;
    EXPECT_EQ(renderer.GenerateTexCoords(camera, frame, square, flags), 0u);
}

TEST_F(SceneRendererTest, LightsShadeLitVerticesAndFogFillsTheAlpha) {
    CSceneRenderer renderer(2048, 2048, 16);
    const CCollisionMesh square = Build(LitSquare());
    ASSERT_EQ(square.renderVertexPositions.size(), 4u);
    CFrame frame(CFrame::s_pRootFrame, C3DVector(0, 0, 100), CQuaternion(), 1.0f);
    C3DMaterial material;
    material.diffuse = CColor(1, 1, 1, 1);
    material.emissive = CColor(0, 0, 0.2f, 1);
    renderer.materials = {&material, nullptr};

    struct Case {
        uint32_t flags;
        C3DVector position;
        float range;  // attenuation slots of the light: constant, linear, quadratic
        float linear;
        uint32_t expected;
    };
    // The square's vertices lie 10 * sqrt(2) from its centre; a light 20
    // in front of the centre is sqrt(600) = 24.49 from each.
    // The square's corners lie 10 * sqrt(2) from its centre: a light 20 in
    // front of the centre is sqrt(600) from each, at n . d / |d| = 0.8165.
    const float cosine = 20.0f / std::sqrt(600.0f);
    const uint32_t near = 0xFF000033u | uint32_t(255.0f * cosine) << 16 | uint32_t(127.5f * cosine) << 8;
    const Case cases[] = {
        {2, C3DVector(0, 0, 80), 1.0f, 0.0f, 0xFFFF7F33u},            // directional along +z: n . L = 1
        {0x20000008, C3DVector(0, 0, 80), 1.0f, 20.0f, 0xFF000033u},  // ranged, beyond its reach
        {0x20000008, C3DVector(0, 0, 80), 30.0f, 40.0f, near},        // within p0: unattenuated
        {8, C3DVector(0, 0, 80), 1.0f, 0.0f, near},                   // plain point light
        {8, C3DVector(0, 0, 120), 1.0f, 0.0f, 0xFF000033u},           // behind the face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        CSceneLight light;
        light.flags = c.flags;
        light.diffuse = CColor(1, 0.5f, 0, 1);
        light.range = c.range;
        light.attenuation0 = c.linear;
        light.frame.SetPosition(CFrame::s_pRootFrame, c.position);
        renderer.ClearLights();
        renderer.AddLight(&light);
        uint32_t flags = kObjectKey | kPassLight;
        renderer.Prepare(camera, frame, square, flags);
        renderer.PrepareLights(camera, frame, square, flags);
        const uint32_t* colours = renderer.LightVertices(camera, frame, square, flags);
        for (int u = 0; u < 4; ++u) EXPECT_EQ(colours[u], c.expected) << u;
    }
    // Without lights every lit vertex takes the emissive colour.
    renderer.ClearLights();
    renderer.lightRecords.clear();
    EXPECT_EQ(renderer.LightVertices(camera, frame, square, kObjectKey)[2], 0xFF000033u);

    // Vertex fog: 255 at the fog start, 0 from its end, full fog beyond far.
    renderer.specularMode = 1;
    renderer.SetFog(1.0f / 50.0f, 1.0f / 200.0f);
    uint32_t flags = kObjectKey;
    renderer.Prepare(camera, frame, square, flags);
    EXPECT_EQ(renderer.FogVertices(square), kPassSpecular);
    const float w = renderer.screenVertices[square.renderVertexPositions[0]].w;
    const uint32_t expected = uint32_t(255 - int32_t((1.0f / 50.0f - w) * renderer.fogScale)) << 24;
    EXPECT_EQ(renderer.currentSpecular[0], expected);
    // Tilted so that half the square lies beyond the far plane: those
    // vertices are fully fogged.
    CFrame tilted(CFrame::s_pRootFrame, C3DVector(0, 0, 100), CQuaternion(C3DVector(1, 0, 0), 1.0471976f), 1.0f);
    camera.SetFar(100.0f);
    flags = kObjectKey;
    renderer.Prepare(camera, tilted, square, flags);
    renderer.FogVertices(square);
    int beyond = 0;
    for (int u = 0; u < 4; ++u) {
        const uint8_t code = renderer.positionCodes[square.renderVertexPositions[u]];
        if (code & kClipFar) {
            ++beyond;
            EXPECT_EQ(renderer.currentSpecular[u], 0u);
        } else {
            EXPECT_NE(renderer.currentSpecular[u], 0u);
        }
    }
    EXPECT_EQ(beyond, 2);
}

}  // namespace
