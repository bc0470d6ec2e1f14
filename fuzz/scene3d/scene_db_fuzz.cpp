// The ".db" reader on damaged files. With the first byte's top bit clear,
// the byte picks a file version that the reader accepts and the rest follows
// the header; with it set, the rest is a list of byte changes (two bytes of
// offset, one of value) applied to a valid sample file of a version the
// first byte picks, so that random inputs reach every table. A file that
// loads is then dumped, saved, prepared and built into runtime objects.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "engine/scene3d/scene_database.h"
#include "fuzz/seeds.h"
#include "tools/scene3d/db_writer.h"

namespace {

class CBytesLoader : public CLoader {
public:
    explicit CBytesLoader(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::istream* Open(const char*, std::ios::openmode) override {
        m_stream = std::make_unique<std::istringstream>(m_bytes);
        return m_stream.get();
    }
    void Close(std::istream*) override { m_stream.reset(); }

private:
    std::string m_bytes;
    std::unique_ptr<std::istringstream> m_stream;
};

}  // namespace

// The writer's sample file in a few versions, in the first form: the version
// byte, then the file after its signature and version words.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
    const tools::CDbContent content = tools::SampleDbContent();
    for (uint8_t version : {1, 6, 12, 17, 18}) {
        std::vector<uint8_t> file = tools::WriteDbFile(content, version, version);
        file.erase(file.begin(), file.begin() + 8);
        file.insert(file.begin(), version);
        AddSeed(seeds, std::move(file));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string bytes;
    if ((data[0] & 0x80) == 0) {
        bytes = {'\xFF', 0, 0, 0, static_cast<char>(data[0] % 19), 0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        static const tools::CDbContent content = tools::SampleDbContent();
        const uint32_t version = 1 + (data[0] & 0x7F) % 18;
        const std::vector<uint8_t> sample = tools::WriteDbFile(content, version, version);
        bytes.assign(sample.begin(), sample.end());
        for (size_t i = 1; i + 2 < size; i += 3) {
            const size_t at = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % bytes.size();
            bytes[at] = static_cast<char>(data[i + 2]);
        }
    }

    CBytesLoader loader(bytes);
    CSceneDatabase db;
    try {
        db.Create("fuzz.db", &loader);
    } catch (const std::exception&) {
        return 0;
    }
    db.CreateObjects({});
    db.IntersectSegment(C3DVector(0, 0, 100), C3DVector(0, 0, -100), 0.0001f);
    db.FindFrame("Root");
    for (const auto& [name, track] : db.tracks)
        for (const auto& node : db.modelRoot.nodes) {
            CAnimationTrack::Evaluate(track, 3.5f, &node->frame, 31);
            CAnimationTrack::Blend(track, 7.0f, 0.5f, &node->frame, 95);
        }
    std::ostringstream text;
    CSceneDatabase::Dump(text, db);
    std::ostringstream saved;
    db.Save(saved);
    db.Prepare(kPrepareLinearKeys);
    std::istringstream again(saved.str());
    CSceneDatabase::Read(again, db);  // what was saved reads back
    return 0;
}
