// Which elements a vertex of a vertex buffer carries.
#pragma once

#include <cstdint>
#include <string>

class CVertexFormat {
 public:
  enum : uint32_t {
    kVertex = 0x1,
    kHomogeneousVertex = 0x2,
    kNormal = 0x10,
    kTangent = 0x20,
    kBinormal = 0x40,
    kBlendMask = 0x700,
    kBlendShift = 8,
    kPointSize = 0x1000,
    kDiffuse = 0x2000,
    kSpecular = 0x4000,
  };
  static constexpr int kTextureSets = 8;

  constexpr CVertexFormat() = default;
  constexpr CVertexFormat(uint32_t flags_, uint32_t textureSets_) : flags(flags_), textureSets(textureSets_) {}

  constexpr uint32_t GetBlendCount() const { return (flags & kBlendMask) >> kBlendShift; }
  // Coordinates (0 to 7 as stored; 0 = absent) of texture-coordinate set k.
  constexpr uint32_t GetTextureDimension(int set) const { return (textureSets >> (3 * set)) & 7; }

  // Vertex size in bytes; the point size is not stored.
  uint32_t GetSize() const;
  // The element words, each followed by a blank.
  std::string GetDescription() const;

  uint32_t flags = 0;
  uint32_t textureSets = 0;
  int32_t extra = 0;
  uintptr_t extraPointer = 0;
};
