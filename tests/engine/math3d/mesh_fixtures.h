// Small meshes and a log capture shared by the collision tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/config_fixture.h"
#include "engine/scene3d/records.h"
#include "platform/win32/win32.h"

namespace mesh_test {

// A record of the given geometry, all faces in material group 0.
inline CMeshRecord MakeRecord(const std::vector<C3DVector>& vertices, const std::vector<uint16_t>& indices) {
    CMeshRecord r;
    r.name = "Mesh";
    r.vertexCount = static_cast<uint32_t>(vertices.size());
    r.faceCount = static_cast<uint32_t>(indices.size() / 3);
    r.cornerCount = static_cast<uint32_t>(indices.size());
    r.vertices = vertices;
    r.indices = indices;
    r.materialNames = {"Default"};
    r.groupFaceCounts = {static_cast<uint16_t>(r.faceCount)};
    return r;
}

// Collects the log's lines while it lives; the log is switched on meanwhile.
class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        win32::SetDebugOutputSink(&Capture);
        GetCoreConfig()->SetLogFlag(true);
    }
    ~LogCapture() {
        GetCoreConfig()->SetLogFlag(false);
        win32::SetDebugOutputSink(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Complete lines, without their line feeds.
    std::vector<std::string> Result() const {
        std::vector<std::string> out;
        std::string current;
        for (const std::string& part : Lines()) current += part;
        size_t start = 0;
        for (size_t i = 0; i < current.size(); ++i) {
            if (current[i] == '\n') {
                out.push_back(current.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Capture(const char* text) { Lines().emplace_back(text); }
};

}  // namespace mesh_test
