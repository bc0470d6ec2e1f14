#include "engine/render/vertex_format.h"

#include <cstdio>

uint32_t CVertexFormat::GetSize() const {
  uint32_t size = 0;
  if (flags & kVertex)
    size = 12;
  else if (flags & kHomogeneousVertex)
    size = 16;
  if (flags & kNormal) size += 12;
  if (flags & kTangent) size += 12;
  if (flags & kBinormal) size += 12;
  if (flags & kDiffuse) size += 4;
  if (flags & kSpecular) size += 4;
  size += 4 * GetBlendCount();
  for (int k = 0; k < kTextureSets; ++k) size += 4 * GetTextureDimension(k);
  return size;
}

std::string CVertexFormat::GetDescription() const {
  std::string text;
  char word[32];
  if (flags & kVertex) text += "vertex ";
  if (flags & kHomogeneousVertex) text += "homogeneousVertex ";
  if (GetBlendCount() != 0) {
    std::snprintf(word, sizeof(word), "blend%d ", int(GetBlendCount()));
    text += word;
  }
  if (flags & kNormal) text += "normal ";
  if (flags & kPointSize) text += "pointSize ";
  if (flags & kDiffuse) text += "diffuse ";
  if (flags & kSpecular) text += "specular ";
  if (flags & kTangent) text += "tangent ";
  if (flags & kBinormal) text += "binormal ";
  for (int k = 0; k < kTextureSets; ++k) {
    uint32_t d = GetTextureDimension(k);
    if (d == 0) continue;
    std::snprintf(word, sizeof(word), "texture%dd%d ", int(d), k);
    text += word;
  }
  return text;
}
