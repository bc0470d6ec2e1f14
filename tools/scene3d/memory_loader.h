// Files served from memory through the loader interface, for tests and
// benchmarks: each open hands out a fresh stream over the stored bytes, and
// the names asked for are kept in order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene3d/loader.h"

namespace tools {

class CMemoryFiles final : public CLoader {
public:
    std::istream* Open(const char* name, std::ios::openmode) override {
        asked.emplace_back(name);
        const auto found = files.find(name);
        if (found == files.end()) return nullptr;
        auto stream = std::make_unique<std::istringstream>(found->second);
        std::istream* out = stream.get();
        open[out] = std::move(stream);
        return out;
    }
    void Close(std::istream* stream) override { open.erase(stream); }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        files[name] = std::string(bytes.begin(), bytes.end());
    }
    void Put(const std::string& name, const std::string& text) { files[name] = text; }

    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    std::map<std::istream*, std::unique_ptr<std::istringstream>> open;  // streams not closed yet
};

}  // namespace tools
