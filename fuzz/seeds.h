// Seeds of a fuzz target: well-formed inputs made by our own writers, so that
// a short run starts deep inside the format instead of at its first check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using FuzzSeeds = std::vector<std::vector<uint8_t>>;

// A target that has seeds defines this. The driver starts its corpus with
// them; under libFuzzer they are written into the corpus folder first.
void OrvexFuzzSeeds(FuzzSeeds& seeds);

inline void AddSeed(FuzzSeeds& seeds, const std::string& bytes) { seeds.emplace_back(bytes.begin(), bytes.end()); }
inline void AddSeed(FuzzSeeds& seeds, std::vector<uint8_t> bytes) { seeds.push_back(std::move(bytes)); }
