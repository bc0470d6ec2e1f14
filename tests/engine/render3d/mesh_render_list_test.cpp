// The mesh render list on the recording fake device: lights, the render
// states of materials, the three ways a slot is drawn, the node filters of
// the two scene draws and the depth order of the queue.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/render3d/mesh_render_list.h"
#include "tests/engine/render/state_recorder.h"

namespace {

using render_test::MockIndexBuffer;
using render_test::MockTexture;
using render_test::MockVertexBuffer;
using render_test::StateRecorderTest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Keeps every vertex written through immediate mode.
class RecordingVertexBuffer : public CVertexBuffer {
public:
    // The base class is given a fixed vertex format and flags; Lock below sizes every batch by the
    // base's m_vertexCount, so the 64 used in SetUp caps how many vertices one batch can hold.
    explicit RecordingVertexBuffer(uint32_t count) : CVertexBuffer(count, CVertexFormat(0x2211, 2), 0x100) {}
    // Lock ignores its range and flags and always starts a fresh batch of blank records with
    // written reset to zero, so each Lock/Unlock pair records exactly one batch.
    int32_t Lock(uint32_t, uint32_t, uint32_t) override {
        current.assign(m_vertexCount, CVertexRecord{});
        written = 0;
        return 0;
    }
    // Reads come from the current batch only; at() throws std::out_of_range for an index past the
    // batch, so an out-of-range read fails the test instead of reading stale memory.
    CVertexRecord& GetVertex(CVertexRecord& out, uint32_t index) override { return out = current.at(index); }
    void SetVertex(uint32_t index, const CVertexRecord& record) override {
        // written keeps the highest index written plus one; records below it that were never set
        // stay blank and are kept, records above it are dropped by Unlock.
        current.at(index) = record;
        written = std::max(written, index + 1);
    }
    void* GetData() override { return current.data(); }
    // Unlock trims the batch to written and appends it to vertices: a Lock of 64 followed by
    // writes to 0, 1 and 2 adds exactly three records.
    int32_t Unlock() override {
        current.resize(written);
        vertices.insert(vertices.end(), current.begin(), current.end());
        return 0;
    }
    uint32_t written = 0;
    std::vector<CVertexRecord> current;
    std::vector<CVertexRecord> vertices;  // all batches, in order
};

// A mesh of faces along x: face f has its corners at x = 10 f.
std::unique_ptr<CRenderMesh> FaceMesh(std::vector<uint16_t> slotFaces, std::vector<C3DMaterial*> materials) {
    auto mesh = std::make_unique<CRenderMesh>();
    uint16_t faces = 0;
    for (size_t s = 0; s < slotFaces.size(); ++s) {
        CRenderSlot slot;
        slot.faceCount = slotFaces[s];
        slot.material = materials[s];
        mesh->slots.push_back(slot);
        // The running face total is kept in uint16_t and wraps past 65535.
        faces = static_cast<uint16_t>(faces + slotFaces[s]);
    }
    for (uint16_t f = 0; f < faces; ++f) {
        const float x = 10.0f * f;
        for (int c = 0; c < 3; ++c) {
            mesh->positions.push_back(C3DVector(x, float(c), 0.0f));
            mesh->cornerPositions.push_back(static_cast<uint16_t>(3 * f + c));
        }
    }
    // The bounds are a fixed box at the origin whatever the faces are; tests that need another
    // centre overwrite bounds.centre.
    mesh->bounds = COrientedBox(C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1,
                                1);
    return mesh;
}

class MeshRenderListTest : public StateRecorderTest {
protected:
    void SetUp() override {
        StateRecorderTest::SetUp();
        // The recording buffer becomes the default immediate buffer while the current one is
        // cleared, so immediate draws fall back to it and every vertex lands in
        // immediate->vertices.
        immediate = AddReference(new RecordingVertexBuffer(64));
        SetDefaultImmediateVertexBuffer(immediate);
        SetImmediateVertexBuffer(nullptr);
        // (0.2, 0.4, 0.6) times 255 gives 51, 102 and 153, so this colour packs to 0xFF336699, the
        // value the unlit test expects.
        plain.diffuse = CColor(0.2f, 0.4f, 0.6f, 1.0f);
        // Pending states are applied and the log is cleared, so each test sees only the device
        // calls it causes.
        Apply();
        log.clear();
    }
    void TearDown() override {
        // Both the default and the current immediate buffer are detached before the reference is
        // released, so neither still points at the buffer when it goes.
        SetDefaultImmediateVertexBuffer(nullptr);
        SetImmediateVertexBuffer(nullptr);
        ReleaseReference(immediate);
        StateRecorderTest::TearDown();
    }
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind("draw", 0) == 0) out.push_back(l);
        return out;
    }
    // The device states one material sends on top of the defaults.
    std::vector<std::string> MaterialStates(const C3DMaterial* material) {
        PushRenderState(false);
        list.ApplyMaterial(material);
        // Only the states the material changes relative to the pushed defaults are returned.
        std::vector<std::string> sent = Apply();
        PopRenderState();
        // Popping and applying again puts the device back on the defaults, so the next case does
        // not start from the previous material's states; the log is then replaced by the
        // material's states alone for Has().
        Apply();
        log = sent;
        return sent;
    }

    CFrameInitializer root;
    RecordingVertexBuffer* immediate = nullptr;
    CMeshRenderList list;
    C3DMaterial plain;
};

TEST_F(MeshRenderListTest, LightsLoadIntoTheDeviceSlotsInListOrder) {
    // No light: lighting goes off.
    PushRenderState(false);
    // Lighting is switched on first so that the later check shows SetupLights itself turning it
    // off for an empty list.
    SetLighting(true);
    list.SetupLights();
    Apply();
    EXPECT_TRUE(Has(RS(D3DRS_LIGHTING, FALSE)));
    PopRenderState();

    CSceneLight sun, lamp, other;
    sun.flags = 0x2;
    lamp.flags = 0x8 | 0x1000;
    lamp.range = 3.0f;  // the constant attenuation term
    lamp.attenuation0 = 0.5f;
    lamp.diffuse = CColor(1, 0.5f, 0.25f, 1);
    lamp.frame.SetPosition(CFrame::s_pRootFrame, C3DVector(4, 5, 6));
    list.AddLight(&other);
    list.AddLight(&sun);
    list.AddLight(&lamp);
    list.RemoveLight(&other);
    // Removing a light a second time, when it is no longer listed, leaves the list unchanged.
    list.RemoveLight(&other);  // absent: nothing
    ASSERT_EQ(list.lights, (std::vector<CSceneLight*>{&sun, &lamp}));
    PushRenderState(false);
    list.SetupLights();
    Apply();
    PopRenderState();
    EXPECT_TRUE(Has(RS(D3DRS_LIGHTING, TRUE)));
    EXPECT_TRUE(Has("enable 0=1"));
    EXPECT_TRUE(Has("enable 1=1"));
    // Only as many device slots as listed lights are enabled; the other six of the eight checked
    // stay off.
    for (int i = 2; i < 8; ++i) EXPECT_FALSE(Has("enable " + std::to_string(i) + "=1")) << i;
    EXPECT_TRUE(Has("light 0"));
    EXPECT_TRUE(Has("light 1"));
    // The last light sent is the lamp: a point light with its own attenuation.
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    // The light's range becomes the constant attenuation term and its attenuation0 the linear one,
    // while Range is a fixed large value unrelated to the light's range of 3.
    EXPECT_EQ(light.Attenuation0, 3.0f);
    EXPECT_EQ(light.Attenuation1, 0.5f);
    EXPECT_EQ(light.Range, 10000000.0f);
    EXPECT_EQ(light.Position.x, 4.0f);
    EXPECT_EQ(light.Position.z, 6.0f);
    EXPECT_EQ(light.Diffuse.g, 0.5f);
    list.ClearLights();
    EXPECT_TRUE(list.lights.empty());
}

TEST_F(MeshRenderListTest, MaterialRenderStates) {
    NiceMock<MockTexture> deviceTexture;
    // The mocked device hands back one texture with a single level, so both wrapped textures below
    // can be created without a real device.
    ON_CALL(dev, CreateTexture(_, _, _, _, _, _, _, _))
        .WillByDefault(DoAll(SetArgPointee<6>(&deviceTexture), Return(D3D_OK)));
    ON_CALL(deviceTexture, GetLevelCount).WillByDefault(Return(1));
    // The two textures differ only in format: A8R8G8B8 carries alpha and X8R8G8B8 does not, and
    // that difference alone decides the automatic blending in the cases.
    auto* alphaTexture =
        AddReference(new CDirect3D2DTexture(8, 8, CPixelFormat::A8R8G8B8, 1, 0, nullptr, device.get()));
    auto* opaqueTexture =
        AddReference(new CDirect3D2DTexture(8, 8, CPixelFormat::X8R8G8B8, 1, 0, nullptr, device.get()));
    CMaterialTexture withAlpha{"a.tga", alphaTexture};
    CMaterialTexture opaque{"o.tga", opaqueTexture};
    CSceneLight lamp;

    const std::string blendOn = RS(D3DRS_ALPHABLENDENABLE, TRUE);
    const std::string srcAlpha = RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    const std::string invSrcAlpha = RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const std::string srcOne = RS(D3DRS_SRCBLEND, D3DBLEND_ONE);
    const std::string destOne = RS(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const std::string subtract = RS(D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT);
    const std::string noDepthWrite = RS(D3DRS_ZWRITEENABLE, FALSE);
    const std::string alphaTest = RS(D3DRS_ALPHATESTENABLE, TRUE);
    const std::string alphaAtLeast = RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    const std::string noCull = RS(D3DRS_CULLMODE, D3DCULL_NONE);
    const std::string modulate = TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    struct Case {
        const char* what;
        float alpha;
        uint32_t flags;
        CMaterialTexture* texture;
        bool lit;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Each case lists states that must be sent and states that must not; the absent lists show
    // which combination wins, for example additive over both translucency and subtraction.
    const Case cases[] = {
        {"opaque", 1.0f, 0, nullptr, true, {}, {blendOn, alphaTest, noCull, noDepthWrite}},
        {"translucent", 0.5f, 0, nullptr, true, {blendOn, srcAlpha, invSrcAlpha}, {noDepthWrite}},
        {"additive wins over translucent", 0.5f, 0x2, nullptr, true, {blendOn, srcOne, destOne}, {srcAlpha, subtract}},
        {"subtractive", 1.0f, 0x4, nullptr, true, {blendOn, srcOne, destOne, subtract}, {}},
        {"additive before subtractive", 1.0f, 0x6, nullptr, true, {blendOn, srcOne, destOne}, {subtract}},
        {"two-sided", 1.0f, 0x40, nullptr, true, {noCull}, {blendOn}},
        {"alpha test", 1.0f, 0x1, nullptr, true, {alphaTest, alphaAtLeast}, {blendOn}},
        {"alpha texture", 1.0f, 0, &withAlpha, true, {blendOn, srcAlpha, invSrcAlpha, noDepthWrite, modulate}, {}},
        {"alpha texture, alpha test", 1.0f, 0x1, &withAlpha, true, {blendOn, srcAlpha, alphaTest}, {noDepthWrite}},
        {"alpha texture, no auto blend", 1.0f, 0x10000, &withAlpha, true, {modulate}, {blendOn, noDepthWrite}},
        {"opaque texture", 1.0f, 0, &opaque, false, {modulate, "tex 0=set"}, {blendOn, noDepthWrite}},
    };
    for (const Case& c : cases) {
        // Every case starts from a copy of plain, so only alpha, flags and texture vary; the
        // lights are reset so that only lit cases have a lamp, and the last case is the one drawn
        // unlit.
        C3DMaterial m = plain;
        m.diffuse.alpha = c.alpha;
        m.flags = c.flags;
        m.texture = c.texture;
        list.ClearLights();
        if (c.lit) list.AddLight(&lamp);
        MaterialStates(&m);
        for (const std::string& line : c.present) EXPECT_TRUE(Has(line)) << c.what << ": " << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(Has(line)) << c.what << ": " << line;
    }
    list.ClearLights();
    ReleaseReference(alphaTexture);
    ReleaseReference(opaqueTexture);
}

TEST_F(MeshRenderListTest, UntexturedUnlitMaterialDrawsInItsDiffuseColour) {
    list.ClearLights();
    PushRenderState(false);
    list.ApplyMaterial(&plain);
    // The current vertex colour is the packed diffuse colour, 0xFF336699 for plain.
    EXPECT_EQ(GetCurrentVertex().diffuse, 0xFF336699u);
    Apply();
    PopRenderState();
    // The constant colour is the diffuse colour and replaces vertex colours.
    EXPECT_TRUE(Has(RS(D3DRS_TEXTUREFACTOR, 0xFF336699)));
}

TEST_F(MeshRenderListTest, NullOrDisabledMaterialsChangeNothing) {
    // A null material gives the baseline states; with materialsEnabled at zero, a material with
    // additive, two-sided and alpha-test flags must send exactly the same.
    const std::vector<std::string> nothing = MaterialStates(nullptr);
    C3DMaterial loud = plain;
    loud.flags = 0x2 | 0x40 | 0x1;
    list.materialsEnabled = 0;
    EXPECT_EQ(MaterialStates(&loud), nothing);
}

TEST_F(MeshRenderListTest, ImmediateSlotsDrawTheirOwnFaces) {
    auto mesh = FaceMesh({1, 2}, {&plain, &plain});
    // Nine normals, one per corner of the three faces, all facing -z.
    mesh->cornerNormals.assign(9, C3DVector(0, 0, -1));
    CFrame frame(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 1.0f);
    list.DrawNode(frame, *mesh, nullptr);
    // One draw per slot, with face counts 1 and 2 taken from the slots in order.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw 4 0 1", "draw 4 0 2"}));
    ASSERT_EQ(immediate->vertices.size(), 9u);
    // Vertices 0–2 are slot 0's face, and 3–8 are faces 1 and 2 of slot 1, so vertex 3 has x = 10
    // and vertex 8 has x = 20.
    EXPECT_EQ(immediate->vertices[3].position[0], 10.0f);  // slot 1 starts at face 1
    EXPECT_EQ(immediate->vertices[8].position[0], 20.0f);
    EXPECT_EQ(immediate->vertices[8].normal[2], -1.0f);
    EXPECT_TRUE(list.entries.empty()) << "no material is deferred";
}

TEST_F(MeshRenderListTest, SkinnedImmediateVerticesCarryTheirBone) {
    auto mesh = FaceMesh({1}, {&plain});
    // Vertex 0 follows bone 0 and vertices 1 and 2 follow bone 1; the third node of the skeleton,
    // "Extra", is not referenced.
    mesh->vertexBones = {0, 1, 1};
    mesh->flags = kRenderMeshSkinned;
    mesh->boneOffsets = {CMatrix(), CMatrix(C3DVector(0, 0, 5))};
    CFrame frame(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 1.0f);
    CFrame bone0(CFrame::s_pRootFrame, C3DVector(1, 0, 0), CQuaternion(), 1.0f);
    CFrame bone1(CFrame::s_pRootFrame, C3DVector(0, 2, 0), CQuaternion(), 1.0f);
    CRenderScene skeleton{{{&bone0, "Bone0", nullptr}, {&bone1, "Bone1", nullptr}, {&frame, "Extra", nullptr}}};
    PushRenderState(false);
    list.DrawSkinnedNode(frame, skeleton, *mesh);
    // Blend matrix 1 = offset x bone world: translation (0, 2, 5).
    const CMatrix& blend1 = GetMatrix(kMatrixPalette0 + 1);
    // Offset translation (0, 0, 5) combined with bone 1's world position (0, 2, 0) puts (0, 2, 5)
    // in row 3 of the palette matrix.
    EXPECT_EQ(blend1(3, 1), 2.0f);
    EXPECT_EQ(blend1(3, 2), 5.0f);
    PopRenderState();
    ASSERT_EQ(immediate->vertices.size(), 3u);
    EXPECT_EQ(immediate->vertices[1].blendIndices[0], 1);
    EXPECT_EQ(immediate->vertices[1].blendWeights[0], 1.0f);
    EXPECT_EQ(immediate->vertices[0].blendIndices[0], 0);
}

TEST_F(MeshRenderListTest, BufferedSlotsAndBatches) {
    NiceMock<MockVertexBuffer> vb;
    NiceMock<MockIndexBuffer> ib;
    ON_CALL(dev, CreateVertexBuffer).WillByDefault(DoAll(SetArgPointee<4>(&vb), Return(D3D_OK)));
    ON_CALL(dev, CreateIndexBuffer).WillByDefault(DoAll(SetArgPointee<4>(&ib), Return(D3D_OK)));
    // 24 vertices and 6 indices, the sizes that appear in the draw lines below.
    auto* vertices = AddReference(new CDirect3DStaticVertexBuffer(24, CVertexFormat(0x11, 0), 0, device.get()));
    auto* indices = AddReference(new CDirect3DIndexBuffer(6, 0, device.get()));
    CFrame frame(CFrame::s_pRootFrame, C3DVector(0, 0, 0), CQuaternion(), 1.0f);

    // Static buffers: a slot without its index buffer draws nothing.
    auto mesh = FaceMesh({2, 2}, {&plain, &plain});
    mesh->staticVertexBuffer = vertices;
    mesh->slots[1].indexBuffer = indices;
    list.DrawNode(frame, *mesh, nullptr);
    // Slot 0 has no index buffer and draws nothing; slot 1 draws its two faces, and nothing passes
    // through the immediate buffer.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"drawi 4 0 0 24 0 2"}));
    EXPECT_TRUE(immediate->vertices.empty());

    // Hardware batches: a batch without a vertex buffer draws nothing; one
    // draw per primitive list of the others.
    log.clear();
    CRenderBatch empty;
    empty.primitives = {{kPrimitiveTriangles, indices}};
    CRenderBatch full;
    full.vertexBuffer = vertices;
    full.primitives = {{kPrimitiveTriangles, indices}, {kPrimitiveTriangleStrip, indices}};
    // The batches go on slot 0, which has no index buffer, so the draws below come from the batch
    // path alone.
    mesh->slots[0].batches = {empty, full};
    list.DrawNode(frame, *mesh, nullptr);
    // Only the full batch draws, once per primitive list; the last numbers, 2 and 4, match six
    // indices read as a triangle list and as a strip.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"drawi 4 0 0 24 0 2", "drawi 5 0 0 24 0 4"}));

    // A skinned batch poses its bones from the skeleton's nodes by index;
    // a skinned node with batches goes straight to them.
    CFrame bone(CFrame::s_pRootFrame, C3DVector(0, 7, 0), CQuaternion(), 1.0f);
    CRenderScene skeleton{{{&frame, "Root", nullptr}, {&bone, "Arm", nullptr}}};
    mesh->slots[0].batches[1].boneWeights = {1.0f};
    // Index 1 picks "Arm" at (0, 7, 0), and with offset (1, 0, 0) palette 0 holds translation (1,
    // 7, 0); index 5 matches no node, so palette 1 stays the identity.
    mesh->slots[0].batches[1].boneIndices = {1, 5};  // 5: no such node
    mesh->slots[0].batches[1].boneOffsets = {CMatrix(C3DVector(1, 0, 0))};
    PushRenderState(false);
    list.DrawSkinnedNode(frame, skeleton, *mesh);
    const CMatrix& blend0 = GetMatrix(kMatrixPalette0);
    EXPECT_EQ(blend0(3, 0), 1.0f);
    EXPECT_EQ(blend0(3, 1), 7.0f);
    EXPECT_EQ(GetMatrix(kMatrixPalette0 + 1), CMatrix());
    PopRenderState();
    ReleaseReference(indices);
    ReleaseReference(vertices);
}

TEST_F(MeshRenderListTest, SceneDrawsFilterNodesByNameAndFrustum) {
    CCamera camera;
    auto mesh = FaceMesh({1}, {&plain});
    CFrame inFront(CFrame::s_pRootFrame, C3DVector(0, 0, 50), CQuaternion(), 1.0f);
    CFrame behind(CFrame::s_pRootFrame, C3DVector(0, 0, -500), CQuaternion(), 1.0f);
    struct Case {
        const char* name;
        CFrame* frame;
        bool scene;    // drawn by DrawScene(scene, true)
        bool skinned;  // drawn by DrawSkinnedScene
    };
    // Names starting with '#' or '_' are skipped by both scene draws, while an empty name or one
    // starting with a digit is drawn. Only DrawScene culls the node behind the camera;
    // DrawSkinnedScene still draws it. The "NoMesh" node never draws.
    const Case cases[] = {
        {"Box", &inFront, true, true},   {"", &inFront, true, true},     {"#Ground", &inFront, false, false},
        {"7up", &inFront, true, true},   {"_hidden", &inFront, false, false},
        {"Box", &behind, false, true},
    };
    CRenderScene skeleton;
    for (const Case& c : cases) {
        CRenderScene scene{{{c.frame, c.name, mesh.get()}, {c.frame, "NoMesh", nullptr}}};
        list.SetCamera(&camera);
        log.clear();
        list.DrawScene(scene, true);
        EXPECT_EQ(Draws().size(), c.scene ? 1u : 0u) << c.name << " " << c.frame->m_position.z;
        log.clear();
        list.DrawSkinnedScene(skeleton, scene);
        EXPECT_EQ(Draws().size(), c.skinned ? 1u : 0u) << c.name << " " << c.frame->m_position.z;
    }
    // Without the named-only filter every node with a mesh is drawn.
    CRenderScene ground{{{&inFront, "#Ground", mesh.get()}}};
    log.clear();
    // With the filter off, the "#Ground" node is drawn.
    list.DrawScene(ground, false);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MeshRenderListTest, CameraSetsViewAndProjection) {
    CCamera camera;
    camera.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(1, 2, 3));
    list.SetCamera(&camera);
    const CMatrix& view = GetMatrix(kMatrixView);
    // With no rotation, the view translation is the negated camera position (1, 2, 3).
    EXPECT_FLOAT_EQ(view(3, 0), -1.0f);
    EXPECT_FLOAT_EQ(view(3, 1), -2.0f);
    EXPECT_FLOAT_EQ(view(3, 2), -3.0f);
    EXPECT_EQ(GetMatrix(kMatrixProjection), camera.GetProjectionMatrix());
}

TEST_F(MeshRenderListTest, DepthKeyIsTheCameraSpaceDepthOfTheScaledCentre) {
    auto mesh = FaceMesh({1}, {&plain});
    mesh->bounds.centre = C3DVector(0, 0, 5);
    CFrame node(CFrame::s_pRootFrame, C3DVector(3, 0, 50), CQuaternion(), 2.0f);
    // Without a camera the key is 0.
    EXPECT_EQ(list.DepthKey(node, *mesh), 0.0f) << "no camera";
    CCamera camera;
    list.SetCamera(&camera);
    // The centre z of 5 scaled by 2 is 10, plus the node's 50, giving 60.
    EXPECT_FLOAT_EQ(list.DepthKey(node, *mesh), 60.0f);
    // A camera moved back 20 and scaled by 4.
    camera.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0, 0, -20));
    camera.m_frame.SetScale(CFrame::s_pRootFrame, 4.0f);
    // Relative to the camera, 60 - (-20) = 80, divided by the camera scale of 4, gives 20.
    EXPECT_FLOAT_EQ(list.DepthKey(node, *mesh), 20.0f);
    // A camera turned half a turn about y sees the node behind it.
    camera.m_frame.SetScale(CFrame::s_pRootFrame, 1.0f);
    camera.m_frame.SetRotation(CFrame::s_pRootFrame, CQuaternion(C3DVector(0, 1, 0), 3.14159265f));
    // Half a turn about y flips the camera's z axis, so the distance of 80 becomes -80, within
    // rounding of pi.
    EXPECT_NEAR(list.DepthKey(node, *mesh), -80.0f, 1e-3f);
}

TEST_F(MeshRenderListTest, LightTypesFromTheLightFlags) {
    struct Case {
        uint32_t flags;
        DWORD type;
        float attenuation0;  // 2.0 when the light's own terms are used
    };
    // 0x1 alone falls back to a directional light, like 0x2; the extra bits on point and spot
    // lights make the range, 2, the constant term.
    const Case cases[] = {
        {0x2, D3DLIGHT_DIRECTIONAL, 1.0f}, {0x8, D3DLIGHT_POINT, 1.0f},        {0x10, D3DLIGHT_SPOT, 1.0f},
        {0x8 | 0x2000, D3DLIGHT_POINT, 2.0f}, {0x10 | 0x4000, D3DLIGHT_SPOT, 2.0f}, {0x1, D3DLIGHT_DIRECTIONAL, 1.0f},
    };
    for (const Case& c : cases) {
        CSceneLight l;
        l.flags = c.flags;
        l.range = 2.0f;
        list.ClearLights();
        list.AddLight(&l);
        PushRenderState(false);
        list.SetupLights();
        Apply();
        PopRenderState();
        EXPECT_EQ(light.Type, c.type) << std::hex << c.flags;
        EXPECT_EQ(light.Attenuation0, c.attenuation0) << std::hex << c.flags;
        list.ClearLights();
    }
}

TEST_F(MeshRenderListTest, FlushDrawsTheQueueFarthestFirstAndKeepsIt) {
    struct Case {
        std::vector<float> keys;
        std::vector<float> wantFirstX;  // the face drawn, by its x
    };
    // Keys {2, 5} draw entry 1 (face x 10) before entry 0; {1, -3, 7} draw faces 2, 0 and 1, so x
    // runs 20, 0, 10; an empty queue draws nothing.
    const Case cases[] = {
        {{2.0f, 5.0f}, {10.0f, 0.0f}},
        {{5.0f, 2.0f}, {0.0f, 10.0f}},
        {{1.0f, -3.0f, 7.0f}, {20.0f, 0.0f, 10.0f}},
        {{}, {}},
    };
    auto mesh = FaceMesh({1, 1, 1}, {&plain, &plain, &plain});
    for (const Case& c : cases) {
        // Flush keeps the queue, so it and the recorded vertices are cleared by hand before each
        // case.
        list.ClearQueue();
        immediate->vertices.clear();
        for (size_t i = 0; i < c.keys.size(); ++i) {
            CMeshRenderList::DrawEntry e;
            e.key = c.keys[i];
            e.part = static_cast<int32_t>(i);
            e.faceCount = 1;
            e.firstFace = static_cast<int32_t>(i);
            e.mesh = mesh.get();
            e.material = &plain;
            list.Queue(e);
        }
        list.Flush();
        ASSERT_EQ(immediate->vertices.size(), 3 * c.keys.size());
        for (size_t i = 0; i < c.wantFirstX.size(); ++i)
            EXPECT_EQ(immediate->vertices[3 * i].position[0], c.wantFirstX[i]) << i;
        EXPECT_EQ(list.entries.size(), c.keys.size()) << "Flush keeps the queue";
        EXPECT_EQ(list.order.size(), c.keys.size());
    }
}

}  // namespace
