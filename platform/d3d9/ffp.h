// Platform-internal: the fixed-function state that decides the generated
// program, and the generator.
#pragma once

#include <cstdint>
#include <string>

namespace d3d9 {

struct FfpStage {
  uint8_t colorop, carg0, carg1, carg2;
  uint8_t alphaop, aarg0, aarg1, aarg2;
  uint8_t result_temp;  // the stage writes TEMP instead of CURRENT
  uint8_t tex_kind;     // 0 none, 1 2D, 2 cube, 3 volume
  uint8_t coord_set, coord_gen;  // coordinate set; generation (TCI >> 16)
  uint8_t ttff_count, projected;
};

// Plain bytes, so that the key is its own memory.
struct FfpKey {
  uint8_t rhw, has_normal, has_psize, has_diffuse, has_specular;
  uint8_t vertex_weights;   // blend weights stored per vertex (floats)
  uint8_t vertex_indices;   // the last beta holds four byte indices
  uint8_t blend_matrices;   // 0: plain world; else matrices blended
  uint8_t indexed;          // matrices named by the vertex indices
  uint8_t tex_size[8];      // 0 absent, else component count
  uint8_t lighting, normalize, specular, local_viewer;
  uint8_t light_type[8];    // 0 off
  uint8_t mat_source[4];    // diffuse, ambient, specular, emissive: 0 material, 1 colour 1, 2 colour 2
  uint8_t fog_mode, alpha_func, flat, clip_plane;
  FfpStage stage[8];
};

// Uniform names, in the order of the location table of a program.
enum Uniform {
  U_WORLD, U_VIEW, U_PROJ, U_NORMALMAT, U_TEXMAT, U_VIEWPORT, U_HALFPIXEL, U_POINTSIZE,
  U_CLIPPLANE, U_LDIFF, U_LSPEC, U_LAMB, U_LPOS, U_LDIR, U_LATT, U_LSPOT, U_MATDIFF,
  U_MATAMB, U_MATSPEC, U_MATEMIS, U_MATPOWER, U_GLOBALAMB, U_TFACTOR, U_FOGCOLOR, U_FOG,
  U_ALPHAREF, U_DEPTHREMAP, U_CONST, U_SAMP0, U_COUNT = U_SAMP0 + 8
};
const char* UniformName(int u);

std::string GenerateVertexShader(const FfpKey& key);
std::string GenerateFragmentShader(const FfpKey& key);

}  // namespace d3d9
