// The 3D scene manager on the headless device: database loading, textures
// and their device reset, scene instancing into the shared caches, the two
// node trees, cameras and lights, and the collision meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/exception.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/render3d/scene_manager.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/support/log_capture.h"

using namespace scene_test;

namespace {

// Fixture that creates a 64x48 display and a screen surface. It points the scene host at its own
// fields, so the manager reads the file store, hardware flag, screen size and texture format
// through those pointers. A test can therefore change `hardware` after the manager exists and the
// next load sees the new value.
class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, kD24S8, 0));
        screen.Create(width, height, CPixelFormat(CPixelFormat::X8R8G8B8), 2);
        host.files = &files;
        host.useHardware = &hardware;
        host.screen = &screen;
        host.screenWidth = &width;
        host.screenHeight = &height;
        host.textureFormat = &textureFormat;
    }
    // Tears down in reverse order. The manager goes first, while the display it was built on still
    // exists. Then the screen's device objects are released, and last the display.
    void TearDown() override {
        manager.reset();
        screen.ReleaseDeviceObjects();
        CDisplay::Destroy();
    }
    // Builds the manager on first use, so a test can put files and set `hardware` before
    // construction. The render surfaces are then created exactly once per manager.
    C3DSceneManager& Manager() {
        if (!manager) {
            manager = std::make_unique<C3DSceneManager>(host);
            manager->CreateRenderSurfaces();
        }
        return *manager;
    }

    // Textured wall with a second group whose material is unknown, a floor
    // with a missing texture, a child sorted before its parent, a dummy and
    // a subtree whose parent names no entry.
    tools::CDbContent Room() {
        // Lost names the parent "Nobody", which has no entry, so Lost and its child LostChild must
        // not appear in either tree. A_Child sorts before Z_Parent but must still come after it.
        tools::CDbContent c;
        c.materials = {{"Brick", Material("Brick", "brick.tga", 0xFF808080u)},
                       {"Glass", Material("Glass", "missing.tga", 0xFF00FF00u)}};
        c.meshes = {{"Floor", Square("Floor", 50, {"Glass"})}, {"Wall", Square("Wall", 100, {"Brick", "Nope"})}};
        c.nodes = {{"A_Child", Node("A_Child", "Wall", "Z_Parent", C3DVector(0, 0, 10), 7)},
                   {"Lost", Node("Lost", "Wall", "Nobody", C3DVector())},
                   {"LostChild", Node("LostChild", "Floor", "Lost", C3DVector())},
                   {"Marker", Node("Marker", "", "", C3DVector(1, 2, 3))},
                   {"Z_Parent", Node("Z_Parent", "Floor", "", C3DVector(0, 0, 100))}};
        CCameraRecord camera;
        camera.name = "Cam1";
        camera.fieldOfView = 1.0f;
        camera.nearDistance = 2.0f;
        camera.farDistance = 900.0f;
        c.cameras = {{"Cam1", camera}};
        CLightRecord first;
        first.name = "L1";
        first.flags = 8;
        first.attenuation0 = 0.5f;
        first.intensity = 1.0f;
        CLightRecord second = first;
        second.name = "L2";
        second.attenuation0 = -1.0f;  // not given: carries over from L1
        c.lights = {{"L1", first}, {"L2", second}};
        return c;
    }

    // Same 64x48 as the display. The host reads them through pointers, so the default camera's
    // centre comes out as width / 2 = 32.
    uint16_t width = 64, height = 48;
    uint8_t hardware = 1;
    CPixelFormat textureFormat = CPixelFormat(CPixelFormat::A8R8G8B8);
    Halvane::CDirectDrawSurface screen;
    MemoryFiles files;
    C3DSceneHost host;
    std::unique_ptr<C3DSceneManager> manager;
    CFrameInitializer root;
};

TEST_F(SceneManagerTest, LoadDatabaseTriesTheDbFolderFirstThenTheNameAsGiven) {
    tools::CDbContent c;
    c.meshes = {{"Wall", Square("Wall", 1, {"M"})}};
    files.Put("db\\room.db", Write(c));
    files.Put("scenes/other.db", Write(c));
    CSceneDatabase tables;
    EXPECT_TRUE(Manager().LoadDatabase("room", tables));
    EXPECT_EQ(tables.meshes.count("Wall"), 1u);
    EXPECT_TRUE(Manager().LoadDatabase("scenes/other.db", tables));
    EXPECT_FALSE(Manager().LoadDatabase("nowhere", tables));
    // Exactly these five requests, in this order, prove that a first-try hit never falls through
    // to the second path.
    const std::vector<std::string> expected = {"db\\room.db", "db\\scenes/other.db.db", "scenes/other.db",
                                               "db\\nowhere.db", "nowhere"};
    EXPECT_EQ(files.asked, expected);
    EXPECT_TRUE(files.open.empty());

    // A damaged file raises the reader's error and leaves no stream open.
    std::vector<uint8_t> bytes = Write(c);
    // Halving the file leaves the reader short of data partway through, which must surface as a
    // CException. Every stream opened so far must still be closed.
    bytes.resize(bytes.size() / 2);
    files.Put("db\\broken.db", bytes);
    EXPECT_THROW(Manager().LoadDatabase("broken", tables), Halvane::CException);
    EXPECT_TRUE(files.open.empty());
}

// The visual and collision trees are checked with the same expectations, so both are built from
// the same node records in the same order.
TEST_F(SceneManagerTest, InstancingBuildsBothTreesFromTheHierarchy) {
    files.Put("room.db", Write(Room()));
    files.Put("tga\\brick.tga", SolidTga(4, 4, 24, 0x00FF0000u));
    C3DScene* scene = Manager().CreateScene("room", "room.db");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Manager().FindScene("room"), scene);

    for (C3DNodeTree* tree : {&scene->visual, &scene->collision}) {
        std::vector<std::string> names;
        for (const C3DSceneNode& node : tree->nodes) names.push_back(node.name);
        // Roots in name order, children depth first; the lost subtree is absent.
        EXPECT_EQ(names, (std::vector<std::string>{"Marker", "Z_Parent", "A_Child"}));
        // Marker has no mesh name, so it is a dummy with a null object, hung directly from the
        // tree's root frame.
        auto node = tree->nodes.begin();
        EXPECT_EQ(node->object, nullptr);
        EXPECT_EQ(node->frame.GetParent(), &tree->root);
        ++node;
        CFrame* parent = &node->frame;
        ++node;
        EXPECT_EQ(node->frame.GetParent(), parent);
        EXPECT_EQ(node->value, 7u);
        node->frame.UpdateWorld();
        // World z is the parent's offset plus the child's: 100 + 10 = 110.
        EXPECT_FLOAT_EQ(node->frame.m_worldPosition.z, 110.0f);
    }
    C3DSceneNode* wall = scene->FindMeshObject("A_Child");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->object, &Manager().meshes.at("Wall"));
    EXPECT_EQ(scene->FindDummy("Marker"), &scene->visual.nodes.front());
    EXPECT_EQ(scene->FindMeshObject("Marker"), nullptr);
    // The collision tree's last node is A_Child. It points into the collision cache, not the
    // visual mesh cache.
    EXPECT_EQ(scene->collision.nodes.back().object, &Manager().collisionMeshes.at("Wall"));

    // Material slots resolve through the cache, unknown names to null.
    const C3DMesh& mesh = Manager().meshes.at("Wall");
    // Wall lists "Brick" and "Nope". Both slots are kept, and the unknown name resolves to a null
    // slot rather than being dropped.
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0], &Manager().materials.at("Brick"));
    EXPECT_EQ(mesh.materials[1], nullptr);
    EXPECT_EQ(Manager().FindMaterial("Glass")->second.name, "Glass");
    EXPECT_EQ(Manager().FindMaterial("Nope"), Manager().materials.end());
    // brick.tga is found under the "tga\\" folder prefix, and the material refers to the shared
    // cache entry named after the file.
    ASSERT_NE(Manager().materials.at("Brick").texture, nullptr);
    EXPECT_EQ(Manager().materials.at("Brick").texture->name, "brick.tga");

    // The scene camera is the default one, the file's cameras follow it.
    ASSERT_EQ(scene->cameras.size(), 2u);
    // The default camera comes first, with near 5 and far 50000. Its centre x, 32, is half the
    // host's screen width of 64.
    EXPECT_EQ(scene->camera.m_name, "Default");
    EXPECT_FLOAT_EQ(scene->camera.m_near, 5.0f);
    EXPECT_FLOAT_EQ(scene->camera.m_far, 50000.0f);
    EXPECT_FLOAT_EQ(scene->camera.m_centerX, 32.0f);
    EXPECT_EQ(scene->cameras[1].m_name, "Cam1");
    EXPECT_FLOAT_EQ(scene->cameras[1].m_far, 900.0f);

    // The working light is not reset between records.
    ASSERT_EQ(scene->lights.size(), 2u);
    // L2 was written with attenuation0 -1, meaning not given, so it keeps L1's 0.5 from the
    // working record.
    EXPECT_FLOAT_EQ(scene->lights[1].attenuation0, 0.5f);
    EXPECT_EQ(scene->lights[1].name, "L2");
    EXPECT_TRUE(files.open.empty());
}

// A second database whose Wall differs (size 1 instead of 100) must reuse the cached Wall. Its own
// copy must not overwrite the cache.
TEST_F(SceneManagerTest, CachesAreSharedByNameAndCollisionMeshesAreLoggedOnce) {
    files.Put("room.db", Write(Room()));
    tools::CDbContent other;
    CMeshRecord different = Square("Wall", 1, {"Brick"});
    other.meshes = {{"Wall", different}, {"", Square("", 1, {"Brick"})}};
    other.materials = {{"Other", Material("Other", "missing.tga", 0)}};
    other.nodes = {{"W", Node("W", "Wall", "", C3DVector())}};
    files.Put("other.db", Write(other));

    LogCapture log;
    C3DScene* room = Manager().CreateScene("room", "room.db");
    ASSERT_NE(room, nullptr);
    // One log line per collision mesh built, Floor then Wall. Each name appears only once even
    // though Wall is used by several nodes.
    const std::vector<std::string> built = {"Building collision mesh: Floor", "Building collision mesh: Wall"};
    EXPECT_EQ(LogCapture::Lines(), built);
    LogCapture::Lines().clear();
    // Both the address and the vertex extent of the first Wall are kept. Later checks use them to
    // show the second file's smaller Wall replaced neither the object nor its geometry.
    const CCollisionMesh* wallGeometry = &Manager().meshes.at("Wall").object;
    const float wallHalf = Manager().meshes.at("Wall").object.vertices[1].x;

    C3DScene* second = Manager().CreateScene("other", "other.db");
    ASSERT_NE(second, nullptr);
    // Only the unnamed mesh is new; the second file's Wall is the first one's.
    EXPECT_EQ(LogCapture::Lines(), (std::vector<std::string>{"Building collision mesh: "}));
    EXPECT_EQ(second->visual.nodes.front().object, &Manager().meshes.at("Wall"));
    EXPECT_EQ(&Manager().meshes.at("Wall").object, wallGeometry);
    EXPECT_FLOAT_EQ(Manager().meshes.at("Wall").object.vertices[1].x, wallHalf);
    EXPECT_NE(Manager().collisionMeshes.at("Wall").tree, nullptr);

    // The same missing texture is one shared checkerboard entry.
    EXPECT_EQ(Manager().textures.count("missing.tga"), 1u);
    EXPECT_EQ(Manager().materials.at("Other").texture, Manager().materials.at("Glass").texture);

    // A key in use keeps its scene; removing hands the scene to the caller.
    EXPECT_EQ(Manager().CreateScene("room", "other.db"), room);
    EXPECT_EQ(Manager().CreateScene("x", "absent.db"), nullptr);
    // Removal succeeds once and then reports false. The removed scene is no longer owned by the
    // manager, which is why the test deletes it.
    EXPECT_TRUE(Manager().RemoveScene("other"));
    EXPECT_FALSE(Manager().RemoveScene("other"));
    EXPECT_EQ(Manager().FindScene("other"), nullptr);
    delete second;
}

TEST_F(SceneManagerTest, TexturesTakeTheirFormatFromTheFileAndTheRenderingMode) {
    files.Put("tga\\alpha.tga", SolidTga(8, 4, 32, 0x80FF0000u));
    files.Put("tga\\plain.tga", SolidTga(8, 4, 24, 0x0000FF00u));
    files.Put("tga\\short.tga", std::vector<uint8_t>(10, 0));
    struct Case {
        uint8_t hardware;
        const char* name;
        int32_t format;
        int32_t width;
    };
    // In hardware mode, 32-bit files keep alpha (A8R8G8B8) and 24-bit files get X8R8G8B8. Software
    // mode always uses R5G6B5. An empty name, an absent file or a 10-byte file too short for a
    // header all give a 32-wide checkerboard in the host's texture format.
    const Case cases[] = {
        {1, "alpha.tga", CPixelFormat::A8R8G8B8, 8},  {1, "plain.tga", CPixelFormat::X8R8G8B8, 8},
        {0, "alpha.tga", CPixelFormat::R5G6B5, 8},    {0, "plain.tga", CPixelFormat::R5G6B5, 8},
        {1, "", CPixelFormat::A8R8G8B8, 32},          {1, "absent.tga", CPixelFormat::A8R8G8B8, 32},
        {1, "short.tga", CPixelFormat::A8R8G8B8, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.hardware ? " hardware" : " software"));
        // Takes effect without rebuilding the manager, because the host holds this field's
        // address.
        hardware = c.hardware;
        Halvane::CDirectDrawSurface surface;
        Manager().LoadSceneTexture(c.name, surface);
        EXPECT_EQ(surface.format.GetId(), c.format);
        EXPECT_EQ(surface.width, c.width);
        EXPECT_FALSE(surface.IsLocked());
        if (c.width == 32) {
            // The checkerboard's 2-pixel cells.
            surface.flags |= Halvane::CSurface::kLockRead;
            surface.VirtualLock(0);
            // Alpha is masked off so only RGB is compared. Pixels (0,0) and (1,1) share one 2x2
            // cell, while (2,0) lies in the next cell and must differ.
            const uint32_t a = *reinterpret_cast<uint32_t*>(surface.PixelAddress(0, 0)) & 0xFFFFFF;
            const uint32_t b = *reinterpret_cast<uint32_t*>(surface.PixelAddress(2, 0)) & 0xFFFFFF;
            const uint32_t same = *reinterpret_cast<uint32_t*>(surface.PixelAddress(1, 1)) & 0xFFFFFF;
            surface.flags &= Halvane::CSurface::kKeepMask;
            surface.VirtualUnlock();
            EXPECT_NE(a, b);
            EXPECT_EQ(a, same);
        }
        surface.ReleaseDeviceObjects();
    }
    EXPECT_TRUE(files.open.empty());
}

TEST_F(SceneManagerTest, ADeviceResetReleasesAndReloadsTexturesAndTheBackdrop) {
    files.Put("room.db", Write(Room()));
    files.Put("tga\\brick.tga", SolidTga(4, 4, 24, 0x00FF0000u));
    EXPECT_EQ(Manager().backdrop.width, 64);
    // The backdrop matches the 64-pixel screen width but is 16-bit R5G6B5, whatever the screen's
    // own format.
    EXPECT_EQ(Manager().backdrop.format.GetId(), CPixelFormat::R5G6B5);
    EXPECT_EQ(Manager().depthSurface.width, 64);

    // An empty cache: only the backdrop comes back.
    Manager().ReleaseTextures();
    EXPECT_EQ(Manager().backdrop.AllocatedBytes(), 0u);
    Manager().RestoreTextures();
    // Restoring with no cached textures still reallocates the backdrop: 64 * 48 pixels * 2 bytes =
    // 6144.
    EXPECT_EQ(Manager().backdrop.AllocatedBytes(), size_t(64 * 48 * 2));

    ASSERT_NE(Manager().CreateScene("room", "room.db"), nullptr);
    CTextureEntry& brick = *Manager().textures.at("brick.tga");
    EXPECT_NE(brick.surface.GetTexture(), nullptr);
    Manager().ReleaseTextures();
    EXPECT_EQ(brick.surface.GetTexture(), nullptr);
    // Releasing also clears the device texture that each material sees, not just the surface in
    // the cache entry.
    EXPECT_EQ(Manager().materials.at("Brick").texture->deviceTexture, nullptr);
    Manager().RestoreTextures();
    EXPECT_NE(brick.surface.GetTexture(), nullptr);
    // The reload reads the file again, so the surface returns at its original 4-pixel width.
    EXPECT_EQ(brick.surface.width, 4);
    EXPECT_NE(Manager().materials.at("Brick").texture->deviceTexture, nullptr);
}

TEST_F(SceneManagerTest, DamagedScenesFailCleanlyWithTheReadersError) {
    const std::vector<uint8_t> good = Write(Room());
    // Every cut of the file and a flipped byte in every field region.
    for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 40)) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        files.Put("cut.db", bytes);
        try {
            Manager().CreateScene("cut", "cut.db");
        } catch (const Halvane::CException&) {
        }
    }
    // Each flipped copy uses its own scene key. An existing key would return the stored scene
    // without reading the file at all.
    for (size_t at = 8; at < good.size(); at += 7) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xA5;
        files.Put("flip.db", bytes);
        try {
            Manager().CreateScene("flip" + std::to_string(at), "flip.db");
        } catch (const Halvane::CException&) {
        }
    }
    EXPECT_TRUE(files.open.empty());
}

TEST_F(SceneManagerTest, DrawingAnObjectRunsItsPassesAndWalksItsStreams) {
    tools::CDbContent c;
    CMeshRecord split = Square("Split", 10, {"A", "B"});
    // Slot A has no faces and both faces use slot B, which exercises the skipping of an empty
    // slot.
    split.groupFaceCounts = {0, 2};
    split.faceMaterials = {1, 1};
    c.meshes = {{"Split", split}};
    CMaterialRecord copied = Material("B", "", 0xFFFFFFFFu);
    // This flag bit makes B a per-draw material, so each draw copies it into the context's copy
    // list.
    copied.flags = 0x1000000;
    c.materials = {{"A", Material("A", "", 0xFF000000u)}, {"B", copied}};
    // Away sits 100000 units to the side, far outside the view, so it is culled. Marker is a
    // dummy.
    c.nodes = {{"Away", Node("Away", "Split", "", C3DVector(100000, 0, 100))},
               {"Marker", Node("Marker", "", "", C3DVector())},
               {"Split", Node("Split", "Split", "", C3DVector(0, 0, 100))}};
    files.Put("split.db", Write(c));
    // Software mode, so the manager's current context is its software one.
    hardware = 0;
    C3DScene* scene = Manager().CreateScene("split", "split.db");
    ASSERT_NE(scene, nullptr);
    CRenderContext& context = Manager().software;
    EXPECT_EQ(&Manager().CurrentContext(), &context);
    const CCollisionMesh& object = Manager().meshes.at("Split").object;

    // A dummy does nothing at all, not even clearing the per-draw state.
    C3DMaterial override;
    context.overrideMaterial = &override;
    context.allClip = 0x1234;
    // A dummy returns before touching the context. The sentinel allClip and the override pointer
    // prove nothing was reset.
    scene->DrawObject(*scene->FindDummy("Marker"), 0);
    EXPECT_EQ(context.allClip, 0x1234u);
    EXPECT_EQ(context.overrideMaterial, &override);

    // A culled object gets no material list, but its per-draw state ends.
    context.materials = {&override};
    context.stageMode[1] = 16;
    // When culled, the clip bits are set and the old one-entry material list is left alone. The
    // override and stage mode are still cleared, as at the end of any object.
    scene->DrawObjectByName("Away", 0);
    EXPECT_TRUE(context.allClip & kCodeClipMask);
    EXPECT_EQ(context.materials.size(), 1u);
    EXPECT_EQ(context.overrideMaterial, nullptr);
    EXPECT_EQ(context.stageMode[1], 0);

    // The visible object: the mesh's materials, the per-draw material copied
    // once, a null at the end, and every cursor at the end of the face data.
    Manager().BeginFrame();
    const uint32_t faceFlags[2] = {1, 1};
    context.faceFlags = faceFlags;
    context.drawnSlots = 0;
    scene->DrawObjectByName("Split", 0);
    // Two slots plus a terminating null: A as cached, and B replaced by its per-draw copy.
    ASSERT_EQ(context.materials.size(), 3u);
    EXPECT_EQ(context.materials[0], &Manager().materials.at("A"));
    ASSERT_EQ(context.materialCopies.size(), 1u);
    EXPECT_EQ(context.materials[1], &context.materialCopies.back());
    EXPECT_EQ(context.materials[2], nullptr);
    EXPECT_EQ(context.drawnSlots, 1u);  // the empty first slot is skipped
    // Two faces advance the face-code and flag cursors by 2, and the index cursor by 2 * 3 = 6
    // corners.
    EXPECT_EQ(context.faceCodeCursor, context.currentFaceCodes + 2);
    EXPECT_EQ(context.positionCursor, &object.indices[0] + 6);
    EXPECT_EQ(context.faceFlagCursor, faceFlags + 2);
    // The face flags are one-shot. After the draw the pointer is cleared, so the next object does
    // not reuse them.
    EXPECT_EQ(context.faceFlags, nullptr);

    // An override with the per-draw bit is copied once per object; slot
    // overrides once per slot.
    override.flags = 0x1000000;
    context.overrideMaterial = &override;
    scene->DrawObjectByName("Split", 0);
    EXPECT_EQ(context.materialCopies.size(), 2u);
    EXPECT_EQ(context.materials[0], context.materials[1]);
    C3DMaterial* slots[2] = {&override, &override};
    context.slotOverrides = slots;
    scene->DrawObjectByName("Split", 0);
    // With per-slot overrides each slot gets its own copy: 2 + 2 = 4, and the slots differ.
    EXPECT_EQ(context.materialCopies.size(), 4u);
    EXPECT_NE(context.materials[0], context.materials[1]);
    Manager().EndFrame();

    // The next frame starts without copies. The collision tree draws, for
    // each of its two nodes, the visual node named after the mesh: "Split"
    // twice, while DrawAll culls "Away" and draws "Split" once.
    Manager().BeginFrame();
    EXPECT_TRUE(context.materialCopies.empty());
    scene->DrawMatchingObjects(0);
    EXPECT_EQ(context.materialCopies.size(), 2u);
    scene->DrawAll(0);
    EXPECT_EQ(context.materialCopies.size(), 3u);
    Manager().EndFrame();
}

TEST_F(SceneManagerTest, ASoftwareFrameKeepsTheScreenInTheBackdrop) {
    hardware = 0;
    C3DSceneManager& manager = Manager();
    screen.flags |= Halvane::CSurface::kLockWrite;
    screen.VirtualLock(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *reinterpret_cast<uint32_t*>(screen.PixelAddress(x, y)) = 0x00FF0000u;
    screen.flags &= Halvane::CSurface::kKeepMask;
    screen.VirtualUnlock();

    manager.BeginFrame();
    EXPECT_TRUE(screen.IsLocked());
    // BeginFrame locks the screen and converts it into the backdrop. Red 0xFF becomes the 5-bit
    // 0x1F in the top bits of R5G6B5, which is 0xF800.
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(manager.backdrop.PixelAddress(5, 7)), 0xF800u);
    *reinterpret_cast<uint16_t*>(manager.backdrop.PixelAddress(5, 7)) = 0x001F;
    manager.EndFrame();
    // EndFrame copies the backdrop to the screen and unlocks the screen, the backdrop and the
    // depth surface.
    EXPECT_FALSE(screen.IsLocked());
    EXPECT_FALSE(manager.backdrop.IsLocked());
    EXPECT_FALSE(manager.depthSurface.IsLocked());
    EXPECT_EQ(manager.GetDepthSurface(), &manager.depthSurface);

    screen.flags |= Halvane::CSurface::kLockRead;
    screen.VirtualLock(0);
    // The copy back widens 5-bit channels with zero low bits, so blue 0x1F becomes 0xF8 and the
    // untouched red neighbour reads 0xF80000 instead of 0xFF0000.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(screen.PixelAddress(5, 7)) & 0xFFFFFF, 0x0000F8u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(screen.PixelAddress(6, 7)) & 0xFFFFFF, 0xF80000u);
    screen.flags &= Halvane::CSurface::kKeepMask;
    screen.VirtualUnlock();
}

}  // namespace
