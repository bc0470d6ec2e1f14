// Helpers of the scene database tests: byte images as streams, and a
// capture of the log's lines.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/config_fixture.h"
#include "platform/win32/win32.h"

namespace scene3d_test {

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::istringstream AsStream(const std::vector<uint8_t>& bytes) {
    return std::istringstream(AsString(bytes), std::ios::in | std::ios::binary);
}

// Collects the log's complete lines while it lives; the log is on meanwhile.
class LogCapture {
public:
    LogCapture() {
        Parts().clear();
        win32::SetDebugOutputSink(&Capture);
        GetCoreConfig()->SetLogFlag(true);
    }
    ~LogCapture() {
        GetCoreConfig()->SetLogFlag(false);
        win32::SetDebugOutputSink(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::string all;
        for (const std::string& p : Parts()) all += p;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }

private:
    static std::vector<std::string>& Parts() {
        static std::vector<std::string> parts;
        return parts;
    }
    static void Capture(const char* text) { Parts().emplace_back(text); }
};

}  // namespace scene3d_test
