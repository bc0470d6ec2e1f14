// A 3D fixed view and a 3D item on arbitrary ".db" bytes: the view reads the
// file as its scene (falling back on the decor's database, then empty) and
// builds its grounds, cameras, lights and collision meshes; the item reads
// the same bytes as its model. Paths are planned on every ground and walked,
// and the item falls and triggers in the view, so that a damaged mesh,
// node tree or animation never reads outside what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/render3d/item3d.h"
#include "fuzz/seeds.h"
#include "tools/scene3d/db_writer.h"
#include "tools/scene3d/memory_loader.h"

namespace {

tools::CDbContent Hall() {
    tools::CDbContent c;
    c.meshes = {{"Ground", tools::FlatMesh("Ground", 50, "M")}};
    CNodeRecord floor, walk, trigger, camera;
    floor.name = "Floor";
    floor.meshName = "Ground";
    walk.name = "#Ground";
    walk.meshName = "Ground";
    trigger.name = "#TriggerDoor";
    trigger.meshName = "Ground";
    trigger.parentName = "Floor";
    trigger.position = C3DVector(0, -3, 0);
    camera.name = "KPHall";
    camera.user = "fog 10 90 255 0 0";
    c.nodes = {{"Floor", floor}, {"#Ground", walk}, {"#TriggerDoor", trigger}, {"KPHall", camera}};
    c.cameras = {{"KPHall", tools::CameraRecord("KPHall", C3DVector(), 1.0f, 1.0f, 1000.0f)}};
    CLightRecord lamp;
    lamp.name = "Lamp#Shadow#KP";
    lamp.flags = 8;
    c.lights = {{"Lamp#Shadow#KP", lamp}};
    CAnimationRecord track;
    track.name = "Floor";
    track.frameCount = 10;
    CLinearVectorKey first, last;
    last.frame = 10;
    last.value = C3DVector(5, 0, 0);
    track.linearPositionKeys = {first, last};
    c.animations = {{"Floor", track}};
    return c;
}

}  // namespace

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
    AddSeed(seeds, tools::WriteDbFile(Hall(), 18, 18));
    AddSeed(seeds, tools::WriteDbFile(Hall(), 7, 7));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFrameInitializer root;
    tools::CMemoryFiles files;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    files.files["hall.db"] = bytes;
    files.files["hero.db"] = bytes;
    CFixedView3DItem view;
    view.LoadScene("hall.db", "KP", "Hall", &files);
    C3DItem item;
    item.Create("Hero", "hero.db", files);
    item.SetOwner(&view);
    item.PlayAnimation("idle");
    for (int32_t ms : {0, 40, 400, 4000}) item.Update(ms);
    for (auto& [name, ground] : view.grounds) {
        item.SetPath(view.FindPath(name, item.GetPosition(), C3DVector(30, 0, 30)));
        for (int step = 0; step < 8 && !item.ComputeNextPathPosition(7.0f); ++step)
            item.SetPosition(item.GetNextPathPosition(), true);
        item.FinalizeInterpolation(0.5f, 0.5f);
    }
    view.GetScene().IntersectSegment(C3DVector(0, -100, 0), C3DVector(0, 100, 0), 0.0001f);
    view.GetUserInfo("KPHall");
    return 0;
}
