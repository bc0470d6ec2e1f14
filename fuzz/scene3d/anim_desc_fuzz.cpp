// The animation description reader on arbitrary text, and the state machine
// stepped over what it read. With the first byte's top bit clear the rest
// is the description as it stands; with it set, each following byte picks a
// word of the description language, so that random inputs form state
// blocks. The states' ".db" files share one small hierarchy; one is damaged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene3d/anim_machine.h"
#include "engine/scene3d/scene_database.h"
#include "fuzz/seeds.h"
#include "tools/scene3d/db_writer.h"

namespace {

class CFilesLoader : public CLoader {
public:
    std::map<std::string, std::string> files;
    std::istream* Open(const char* name, std::ios::openmode mode) override {
        const auto found = files.find(name);
        if (found == files.end()) return nullptr;
        m_open.push_back(std::make_unique<std::istringstream>(found->second, mode));
        return m_open.back().get();
    }
    void Close(std::istream* stream) override {
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (it->get() == stream) {
                m_open.erase(it);
                return;
            }
    }

private:
    std::vector<std::unique_ptr<std::istringstream>> m_open;
};

std::string DbBytes(uint32_t length, bool skin, bool animated) {
    tools::CDbContent c;
    if (skin) c.environment.emplace_back("skin", "1");
    CNodeRecord hips;
    hips.name = "Hips";
    CNodeRecord arm;
    arm.name = "Arm";
    arm.parentName = "Hips";
    CNodeRecord bone;
    bone.name = "Bone";
    bone.parentName = "Arm";
    bone.user = "skeleton";
    c.nodes = {{"Hips", hips}, {"Arm", arm}, {"Bone", bone}};
    if (animated) {
        for (const char* node : {"Hips", "Arm", "Bone"}) {
            CAnimationRecord a;
            a.name = node;
            a.frameCount = length;
            a.linearPositionKeys = {{0, C3DVector()}, {length, C3DVector(1, 2, 3)}};
            a.linearRotationKeys = {{0, CQuaternion()}, {length, CQuaternion(0, 0.70710677f, 0, 0.70710677f)}};
            c.animations.emplace_back(node, a);
        }
    }
    const std::vector<uint8_t> bytes = tools::WriteDbFile(c, 18, 18);
    return std::string(bytes.begin(), bytes.end());
}

const char* const kWords[] = {"a",     "b",        "c",     "a.db", "b.db", "empty.db", "bad.db", "missing.db",
                              "{",     "}",        "relative", "norot", "break", "jump",   "default", "end",
                              "; x\n", "\"q w\"", ",",     "\n",   "skin.db", "zero.db", "\"",     ";"};

}  // namespace

// Descriptions over the target's ".db" files, as they stand (first byte 0):
// every keyword, events looping between states, a skin, a damaged and a
// missing file; and one in words.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
    for (const char* text :
         {"; a hero\n"
          "a a.db { jump b, default a default b }\n"
          "b \"b.db\" relative norot break unknown {\n"
          "  jump a ; back\n"
          "  default c\n"
          "}\n"
          "c skin.db break { default a jump zero }\n"
          "zero zero.db { default a }\n"
          "end\n"
          "ignored after end.db { }\n",
          "a empty.db { default b }\nb bad.db { default a }\nc missing.db norot { jump a }\n",
          "a \"a.db\" relative {\r\n  jump b\r\n}\r\nb b.db break {\r\n  default a\r\n"}) {
        std::string seed(1, '\0');
        AddSeed(seeds, seed + text);
    }
    // a a.db { jump b default a } b b.db break { default a }
    AddSeed(seeds, std::vector<uint8_t>{0x80, 0, 3, 8, 13, 1, 14, 0, 9, 1, 4, 12, 8, 14, 0, 9});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        f["model.db"] = DbBytes(0, false, false);
        f["a.db"] = DbBytes(10, false, true);
        f["b.db"] = DbBytes(3, false, true);
        f["zero.db"] = DbBytes(0, false, true);
        f["skin.db"] = DbBytes(7, true, true);
        f["empty.db"] = DbBytes(0, false, false);
        std::string bad = DbBytes(5, false, true);
        bad.resize(bad.size() / 2);
        f["bad.db"] = bad;
        return f;
    }();

    std::string text;
    if ((data[0] & 0x80) == 0) {
        text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        for (size_t i = 1; i < size; ++i) {
            text += kWords[data[i] % (sizeof(kWords) / sizeof(kWords[0]))];
            text += ' ';
        }
    }
    CFilesLoader loader;
    loader.files = files;
    loader.files["m.au2"] = text;

    CAnimationAutomata automata;
    automata.Load("m.au2", &loader);
    CSceneDatabase model;
    model.Create("model.db", &loader);
    CAnimationAutomataState state;
    state.Bind(&automata, &model.modelRoot, &model.skeletonRoot);
    const char* const events[] = {"", "jump", "default", "unknown"};
    for (size_t i = 0; i < size && i < 64; ++i) {
        state.SetEvent(events[data[i] % 4]);
        state.time += static_cast<float>(data[i] % 17) * 0.75f;
        state.Update((data[i] & 1) != 0 ? 1.0f : 0.5f, 31);
        if (data[i] % 11 == 0) state.SetState(data[i] % 2 != 0 ? "a" : "b");
        if (data[i] % 13 == 0) state.ApplyAnimation("c", 2.0f, 1.0f, 95);
        if (data[i] % 7 == 0) {
            state.DetachRoot();
            if (CFrame* root = state.GetRootNode()) root->SetPosition(CFrame::s_pRootFrame, C3DVector(1, 0, 0));
            state.AttachRoot();
        }
    }
    return 0;
}
