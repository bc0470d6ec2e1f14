// Scene instancing and drawing on arbitrary ".db" bytes: the 3D scene
// manager instances the file into its shared caches (a file the reader
// rejects raises its error, which is expected), then every object of the
// scene runs the processor pipeline with the scene's lights, deforming and
// not, and a second scene reuses the caches. Without a device the textures
// cannot be made; files that name one stop there, as a device error.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/base/exception.h"
#include "engine/render3d/scene_manager.h"
#include "fuzz/seeds.h"
#include "tools/scene3d/db_writer.h"
#include "tools/scene3d/memory_loader.h"

namespace {

CMeshRecord Quad(const std::string& name, float z) {
    CMeshRecord m;
    m.name = name;
    m.vertices = {C3DVector(-10, -10, z), C3DVector(10, -10, z), C3DVector(10, 10, z), C3DVector(-10, 10, z)};
    m.vertexCount = 4;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.indices = {0, 2, 1, 0, 3, 2};
    m.cornerNormals.assign(6, C3DVector(0, 0, -1));
    m.materialNames = {"Paint", "Gone"};
    m.groupFaceCounts = {1, 1};
    m.faceMaterials = {0, 1};
    m.bounds = COrientedBox(C3DVector(0, 0, z), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 10, 10,
                            0.1f);
    return m;
}

tools::CDbContent Room() {
    tools::CDbContent c;
    CMaterialRecord paint;
    paint.name = "Paint";
    paint.diffuse = 0xFF808080u;
    paint.flags = 0x1000000;
    c.materials = {{"Paint", paint}};
    c.meshes = {{"Near", Quad("Near", 50)}, {"Far", Quad("Far", 60000)}};
    CNodeRecord a, b, d;
    a.name = "A";
    a.meshName = "Near";
    a.position = C3DVector(0, 0, 100);
    b.name = "B";
    b.meshName = "Far";
    b.parentName = "A";
    d.name = "Dummy";
    d.parentName = "B";
    c.nodes = {{"A", a}, {"B", b}, {"Dummy", d}};
    CLightRecord sun;
    sun.name = "Sun";
    sun.flags = 2 | 0x40;
    sun.diffuse = sun.specular = 0xFFFFFFFFu;
    sun.intensity = 1.0f;
    CLightRecord lamp = sun;
    lamp.name = "Lamp";
    lamp.flags = 8 | 0x10000000 | 0x200;
    lamp.range = 50.0f;
    c.lights = {{"Lamp", lamp}, {"Sun", sun}};
    CCameraRecord camera;
    camera.name = "Cam";
    camera.fieldOfView = 1.0f;
    camera.nearDistance = 1.0f;
    camera.farDistance = 1000.0f;
    c.cameras = {{"Cam", camera}};
    return c;
}

void Draw(C3DSceneManager& manager, C3DScene& scene) {
    manager.BeginFrame();
    manager.ClearLights();
    scene.AddLights();
    CRenderContext& context = manager.CurrentContext();
    for (uint32_t value : {0u, 1u}) {
        context.specularMode = 1;
        context.stageMode[0] = 16;
        context.stageMode[1] = 1;
        scene.DrawAll(value);
        scene.DrawMatchingObjects(value);
    }
    manager.EndFrame();
}

}  // namespace

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
    AddSeed(seeds, tools::WriteDbFile(Room(), 18, 18));
    AddSeed(seeds, tools::WriteDbFile(Room(), 7, 7));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFrameInitializer root;
    tools::CMemoryFiles files;
    files.files["scene.db"] = std::string(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> room = tools::WriteDbFile(Room(), 18, 18);
    files.files["room.db"] = std::string(room.begin(), room.end());
    uint8_t hardware = 0;
    uint16_t width = 320, height = 240;
    C3DSceneHost host;
    host.files = &files;
    host.useHardware = &hardware;
    host.screenWidth = &width;
    host.screenHeight = &height;
    C3DSceneManager manager(host);
    manager.CreateRenderSurfaces();
    for (const char* file : {"scene.db", "room.db"}) {
        try {
            if (C3DScene* scene = manager.CreateScene(file, file)) Draw(manager, *scene);
        } catch (const Halvane::CException&) {
            // A file the reader rejects, or a texture without a device.
        }
    }
    return 0;
}
