// One software frame of the 3D scene manager over a scene of 50,000 lit
// triangles and four deforming (skinned) characters at 1024 x 768: every
// object is transformed, culled, projected and lit by the processor
// pipeline. The frame time is the time per iteration, in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/render3d/scene_manager.h"
#include "tools/scene3d/db_writer.h"
#include "tools/scene3d/memory_loader.h"

namespace {

// A wavy grid of side x side squares facing the camera (two faces each).
CMeshRecord Grid(const std::string& name, int side, float size) {
    CMeshRecord m;
    m.name = name;
    // The step is size / side. For example, the wall grid (32 squares over 200) has a step of
    // 6.25, so it spans x and y from -100 to 100, and its heights (i + j) % 3 * 0.5 cycle through
    // 0, 0.5 and 1.
    const float step = size / float(side);
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i)
            m.vertices.emplace_back(i * step - size * 0.5f, j * step - size * 0.5f, 0.5f * float((i + j) % 3));
    // Maps grid point (i, j) to its row-major vertex index; the 16-bit index limits side to at
    // most 255, so that (side + 1) squared stays within 65,536 vertices.
    const auto at = [side](int i, int j) { return uint16_t(j * (side + 1) + i); };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Each square gives two triangles, so side 32 yields 2,048 faces and side 25 yields
            // 1,250.
            m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    m.vertexCount = uint32_t(m.vertices.size());
    m.cornerCount = uint32_t(m.indices.size());
    m.faceCount = m.cornerCount / 3;
    m.cornerNormals.assign(m.cornerCount, C3DVector(0, 0, -1));
    m.materialNames = {"Paint"};
    // One group holds every face, so faceCount must fit in 16 bits.
    m.groupFaceCounts = {uint16_t(m.faceCount)};
    m.faceMaterials.assign(m.faceCount, 0);
    // The box is centred at z 0.5 with a half-depth of 1, which encloses the wave heights 0 to 1;
    // its half-width and half-height are size / 2.
    m.bounds = COrientedBox(C3DVector(0, 0, 0.5f), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1),
                            size * 0.5f, size * 0.5f, 1.0f);
    m.bounds.UpdateRadius();
    return m;
}

struct SceneFixture {
    // The host keeps pointers to this fixture's own members, so a fixture must not be copied or
    // moved. Members are destroyed in reverse order, so the manager goes before the host and the
    // data it points to.
    SceneFixture() {
        host.files = &files;
        host.useHardware = &hardware;
        host.screenWidth = &width;
        host.screenHeight = &height;
        tools::CDbContent c;
        CMaterialRecord paint;
        paint.name = "Paint";
        paint.diffuse = 0xFFC0C0C0u;
        paint.ambient = 0xFF202020u;
        paint.specular = 0xFFFFFFFFu;
        paint.power = 8.0f;
        c.materials = {{"Paint", paint}};
        // 25 walls of 32 x 32 squares (51,200 faces) and four characters of
        // 25 x 25 squares (5,000 faces), all facing the camera and lit.
        c.meshes = {{"Wall", Grid("Wall", 32, 200.0f)}, {"Char", Grid("Char", 25, 40.0f)}};
        for (int k = 0; k < 25; ++k) {
            const std::string name = "Wall" + std::to_string(k);
            CNodeRecord node;
            node.name = name;
            node.meshName = "Wall";
            // The grid is 5 x 5 and 220 apart, so 200-wide walls leave 20-unit gaps. For example,
            // k = 7 lands at x 0, y -220.
            node.position = C3DVector(float(k % 5 - 2) * 220.0f, float(k / 5 - 2) * 220.0f, 1500.0f);
            c.nodes.push_back({name, node});
        }
        for (int k = 0; k < 4; ++k) {
            const std::string name = "Char" + std::to_string(k);
            CNodeRecord node;
            node.name = name;
            node.meshName = "Char";
            // The characters sit at x -120, -60, 0 and 60, nearer the camera than the walls.
            node.position = C3DVector(float(k - 2) * 60.0f, 0.0f, 400.0f);
            c.nodes.push_back({name, node});
        }
        CLightRecord sun;
        sun.name = "Sun";
        sun.flags = 2 | 0x40;  // directional, with highlights
        sun.diffuse = sun.specular = 0xFFFFFFFFu;
        sun.intensity = 1.0f;
        // The lamp copies the sun's colours and intensity; only its name, flags and position
        // differ.
        CLightRecord lamp = sun;
        lamp.name = "Lamp";
        lamp.flags = 8;
        lamp.position = C3DVector(0, 0, 300);
        c.lights = {{"Sun", sun}, {"Lamp", lamp}};
        const std::vector<uint8_t> bytes = tools::WriteDbFile(c, 18, 18);
        // The manager reads the written database through host.files, from memory.
        files.files["bench.db"] = std::string(bytes.begin(), bytes.end());
        manager = std::make_unique<C3DSceneManager>(host);
        manager->CreateRenderSurfaces();
        scene = manager->CreateScene("bench", "bench.db");
        manager->software.SetFog(1.0f / 200.0f, 1.0f / 3000.0f);
    }

    void Frame() {
        manager->BeginFrame();
        manager->ClearLights();
        scene->AddLights();
        for (C3DSceneNode& node : scene->visual.nodes) {
            // Set before every node, so no value a draw leaves behind carries over to the next
            // node.
            manager->software.specularMode = 1;
            // compare returns 0 only when the name starts with "Char". The four characters get 1
            // and the walls get 0.
            scene->DrawObject(node, node.name.compare(0, 4, "Char") == 0 ? 1 : 0);
        }
        manager->EndFrame();
    }

    CFrameInitializer root;
    tools::CMemoryFiles files;
    uint8_t hardware = 0;
    uint16_t width = 1024, height = 768;
    C3DSceneHost host;
    std::unique_ptr<C3DSceneManager> manager;
    C3DScene* scene = nullptr;
};

void BM_SoftwareSceneFrame(benchmark::State& state) {
    // Built outside the timed loop, so loading the scene is not counted in the frame time.
    SceneFixture fixture;
    if (!fixture.scene) {
        state.SkipWithError("scene not built");
        return;
    }
    for (auto _ : state) fixture.Frame();
    uint32_t faces = 0;
    for (const C3DSceneNode& node : fixture.scene->visual.nodes)
        if (node.object) faces += static_cast<const C3DMesh*>(node.object)->object.faceCount;
    state.counters["faces"] = faces;
    // The share of the frame spent lighting, as the contexts time it.
    state.counters["lighting_ms"] =
        fixture.manager->software.lightingSeconds * 1000.0 / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_SoftwareSceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
