// One real headless draw through the mesh render list: a camera, a scene of
// two nodes (one hidden by its name) and an unlit material drawn in its
// diffuse colour.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/display.h"
#include "platform/d3d9/d3d9.h"
#include "engine/render/render_state.h"
#include "engine/render3d/mesh_render_list.h"
#include "tests/engine/render3d/scene_fixtures.h"

namespace {

const int32_t kD24S8 = CPixelFormat("d24s8").GetId();

// A square of two faces at depth z, wide enough to cover the whole view.
CRenderMesh Square(C3DMaterial* material, float z) { return scene_test::RenderSquare(material, 1000.0f, z); }

class MeshRenderDrawTest : public ::testing::Test {
protected:
    void SetUp() override { CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0)); }
    void TearDown() override { CDisplay::Destroy(); }

    uint32_t CentrePixel() { return scene_test::PresentedCentrePixel(); }

    CFrameInitializer root;
};

TEST_F(MeshRenderDrawTest, AnUnlitSceneDrawsItsVisibleNodeInTheMaterialColour) {
    C3DMaterial red;
    red.diffuse = CColor(1, 0, 0, 1);
    red.flags = kMaterialTwoSided;
    C3DMaterial green = red;
    green.diffuse = CColor(0, 1, 0, 1);
    CRenderMesh far = Square(&red, 0.0f);
    CRenderMesh near = Square(&green, 0.0f);
    CFrame farFrame(CFrame::s_pRootFrame, C3DVector(0, 0, 100), CQuaternion(), 1.0f);
    CFrame nearFrame(CFrame::s_pRootFrame, C3DVector(0, 0, 50), CQuaternion(), 1.0f);
    CCamera camera;

    CMeshRenderList list;
    list.CreateBuffers();
    ASSERT_NE(list.vertexBuffer, nullptr);
    EXPECT_TRUE(list.vertexBuffer->m_usage & CVertexBuffer::kDynamic);

    // The nearer green square is named like a ground and is not drawn.
    CRenderScene scene{{{&farFrame, "Wall", &far}, {&nearFrame, "#Ground", &near}}};
    CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
    PushRenderState(false);
    list.SetCamera(&camera);
    list.ClearQueue();
    list.DrawScene(scene, true);
    list.Flush();
    PopRenderState();
    CDisplay::Present();
    EXPECT_EQ(CentrePixel(), 0xFF0000u);

    // Without the name filter the nearer square covers it.
    CDisplay::ClearViewport(3, CColor32(0x000080), 1.0f, 0);
    PushRenderState(false);
    list.SetCamera(&camera);
    list.DrawScene(scene, false);
    PopRenderState();
    CDisplay::Present();
    EXPECT_EQ(CentrePixel(), 0x00FF00u);

    list.ReleaseBuffers();
    EXPECT_EQ(list.vertexBuffer, nullptr);
}

}  // namespace
