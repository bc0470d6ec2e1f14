// Draw calls: the vertex layout of the FVF code, the program of the current
// fixed-function state, and the GL state that mirrors the render states.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/ffp.h"
#include "platform/d3d9/internal.h"

namespace d3d9 {
namespace {

struct Layout {
  bool rhw = false;
  int pos_comps = 3;
  int weights = 0;
  bool indices = false;
  bool normal = false, psize = false, diffuse = false, specular = false;
  UINT off_weights = 0, off_indices = 0, off_normal = 0, off_psize = 0, off_diffuse = 0,
       off_specular = 0;
  int tex_count = 0;
  int tex_size[8] = {};
  UINT off_tex[8] = {};
  UINT size = 0;
  bool valid = true;
};

Layout LayoutOf(DWORD fvf) {
  Layout l;
  UINT off = 0;
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  int betas = 0;
  switch (pos) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW: off = 16; l.rhw = true; l.pos_comps = 4; break;
    case D3DFVF_XYZW: off = 16; l.pos_comps = 4; break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4:
    case D3DFVF_XYZB5: off = 12; betas = int(pos - 4) / 2; break;
    default: l.valid = false; return l;
  }
  if (betas) {
    bool last_index = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    l.weights = std::min(4, last_index ? betas - 1 : betas);
    l.off_weights = off;
    off += UINT(last_index ? betas - 1 : betas) * 4;
    if (last_index) {
      l.indices = true;
      l.off_indices = off;
      off += 4;
    }
  }
  if (fvf & D3DFVF_NORMAL) { l.normal = true; l.off_normal = off; off += 12; }
  if (fvf & D3DFVF_PSIZE) { l.psize = true; l.off_psize = off; off += 4; }
  if (fvf & D3DFVF_DIFFUSE) { l.diffuse = true; l.off_diffuse = off; off += 4; }
  if (fvf & D3DFVF_SPECULAR) { l.specular = true; l.off_specular = off; off += 4; }
  l.tex_count = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (l.tex_count > 8) { l.valid = false; return l; }
  for (int i = 0; i < l.tex_count; ++i) {
    DWORD code = (fvf >> (16 + 2 * i)) & 3;
    int n = code == D3DFVF_TEXTUREFORMAT1 ? 1 : code == D3DFVF_TEXTUREFORMAT3 ? 3
            : code == D3DFVF_TEXTUREFORMAT4 ? 4 : 2;
    l.tex_size[i] = n;
    l.off_tex[i] = off;
    off += UINT(n) * 4;
  }
  l.size = off;
  return l;
}

float AsFloat(DWORD d) {
  float f;
  std::memcpy(&f, &d, 4);
  return f;
}

void Colour(D3DCOLOR c, float* out) {
  out[0] = float((c >> 16) & 255) / 255.0f;
  out[1] = float((c >> 8) & 255) / 255.0f;
  out[2] = float(c & 255) / 255.0f;
  out[3] = float(c >> 24) / 255.0f;
}

GLenum Compare(DWORD f) {
  static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? k[f] : GL_ALWAYS;
}

GLenum StencilOp(DWORD op) {
  static const GLenum k[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? k[op] : GL_KEEP;
}

GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLint Address(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return 0x8743;  // mirror clamp to edge
    default: return GL_REPEAT;
  }
}

bool Linear(DWORD f) { return f != D3DTEXF_NONE && f != D3DTEXF_POINT; }

// Row-vector product a * b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The inverse of the upper 3x3, row-major (identity when singular).
void Inverse3(const D3DMATRIX& m, float out[9]) {
  float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
  if (std::fabs(det) < 1e-30f) {
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, id, sizeof id);
    return;
  }
  float s = 1.0f / det;
  out[0] = A * s; out[1] = -(b * i - c * h) * s; out[2] = (b * f - c * e) * s;
  out[3] = B * s; out[4] = (a * i - c * g) * s; out[5] = -(a * f - c * d) * s;
  out[6] = C * s; out[7] = -(a * h - b * g) * s; out[8] = (a * e - b * d) * s;
}

}  // namespace

Program* Device::GetProgram() {
  Layout l = LayoutOf(fvf_);
  FfpKey k;
  std::memset(&k, 0, sizeof k);
  k.rhw = l.rhw;
  k.has_normal = l.normal;
  k.has_psize = l.psize;
  k.has_diffuse = l.diffuse;
  k.has_specular = l.specular;
  k.vertex_weights = uint8_t(l.weights);
  k.vertex_indices = l.indices;
  DWORD blend = rs_[D3DRS_VERTEXBLEND];
  bool indexed = rs_[D3DRS_INDEXEDVERTEXBLENDENABLE] && l.indices;
  if (!l.rhw) {
    if (indexed) {
      k.indexed = 1;
      k.blend_matrices = uint8_t(blend >= 1 && blend <= 3 ? blend + 1 : 1);
    } else if (blend >= 1 && blend <= 3) {
      k.blend_matrices = uint8_t(blend + 1);
    }
  }
  for (int i = 0; i < l.tex_count; ++i) k.tex_size[i] = uint8_t(l.tex_size[i]);
  k.lighting = rs_[D3DRS_LIGHTING] && !l.rhw;
  k.normalize = rs_[D3DRS_NORMALIZENORMALS] != 0;
  k.specular = rs_[D3DRS_SPECULARENABLE] != 0;
  k.local_viewer = rs_[D3DRS_LOCALVIEWER] != 0;
  if (k.lighting) {
    int n = 0;
    for (size_t i = 0; i < lights_.size() && n < 8; ++i)
      if (lights_[i].enabled) k.light_type[n++] = uint8_t(lights_[i].light.Type);
    bool colour_vertex = rs_[D3DRS_COLORVERTEX] != 0;
    const DWORD sources[4] = {rs_[D3DRS_DIFFUSEMATERIALSOURCE], rs_[D3DRS_AMBIENTMATERIALSOURCE],
                              rs_[D3DRS_SPECULARMATERIALSOURCE],
                              rs_[D3DRS_EMISSIVEMATERIALSOURCE]};
    for (int i = 0; i < 4; ++i) k.mat_source[i] = uint8_t(colour_vertex && sources[i] <= 2 ? sources[i] : 0);
  }
  if (rs_[D3DRS_FOGENABLE] && rs_[D3DRS_FOGTABLEMODE] <= D3DFOG_LINEAR)
    k.fog_mode = uint8_t(rs_[D3DRS_FOGTABLEMODE]);
  if (rs_[D3DRS_ALPHATESTENABLE] && rs_[D3DRS_ALPHAFUNC] >= 1 && rs_[D3DRS_ALPHAFUNC] <= 8)
    k.alpha_func = uint8_t(rs_[D3DRS_ALPHAFUNC]);
  k.flat = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  k.clip_plane = (rs_[D3DRS_CLIPPLANEENABLE] & 1) != 0;
  for (int i = 0; i < 8; ++i) {
    FfpStage& s = k.stage[i];
    const DWORD* t = tss_[i];
    s.colorop = uint8_t(t[D3DTSS_COLOROP] <= D3DTOP_LERP ? t[D3DTSS_COLOROP] : D3DTOP_DISABLE);
    if (s.colorop == 0) s.colorop = D3DTOP_DISABLE;
    if (s.colorop == D3DTOP_DISABLE) {
      for (int j = i; j < 8; ++j) k.stage[j].colorop = D3DTOP_DISABLE;
      break;
    }
    s.carg0 = uint8_t(t[D3DTSS_COLORARG0] & 0x3F);
    s.carg1 = uint8_t(t[D3DTSS_COLORARG1] & 0x3F);
    s.carg2 = uint8_t(t[D3DTSS_COLORARG2] & 0x3F);
    s.alphaop = uint8_t(t[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
    if (s.alphaop == 0) s.alphaop = D3DTOP_DISABLE;
    s.aarg0 = uint8_t(t[D3DTSS_ALPHAARG0] & 0x3F);
    s.aarg1 = uint8_t(t[D3DTSS_ALPHAARG1] & 0x3F);
    s.aarg2 = uint8_t(t[D3DTSS_ALPHAARG2] & 0x3F);
    s.result_temp = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    if (TextureCore* tex = textures_[i]) {
      s.tex_kind = tex->type() == D3DRTYPE_CUBETEXTURE ? 2
                   : tex->type() == D3DRTYPE_VOLUMETEXTURE ? 3 : 1;
      if (tex->format()->depth) s.tex_kind = 0;
    }
    s.coord_set = uint8_t(t[D3DTSS_TEXCOORDINDEX] & 7);
    DWORD gen = t[D3DTSS_TEXCOORDINDEX] >> 16;
    s.coord_gen = uint8_t(gen <= 3 && !l.rhw ? gen : 0);
    DWORD ttff = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    s.ttff_count = uint8_t(std::min<DWORD>(ttff & 0xFF, 4));
    s.projected = (ttff & D3DTTFF_PROJECTED) != 0;
  }
  std::string key(reinterpret_cast<const char*>(&k), sizeof k);
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.id ? &it->second : nullptr;
  Program p;
  std::string vs = GenerateVertexShader(k), fs = GenerateFragmentShader(k);
  GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
  const char* vt = vs.c_str();
  const char* ft = fs.c_str();
  glShaderSource(v, 1, &vt, nullptr);
  glShaderSource(f, 1, &ft, nullptr);
  glCompileShader(v);
  glCompileShader(f);
  GLuint id = glCreateProgram();
  glAttachShader(id, v);
  glAttachShader(id, f);
  glLinkProgram(id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  ++program_builds_;
  if (!ok) {
    char log[4096];
    glGetProgramInfoLog(id, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: fixed-function program failed: %s\n%s\n%s\n", log, vs.c_str(),
                 fs.c_str());
    glDeleteProgram(id);
    programs_.emplace(key, Program{});
    return nullptr;
  }
  p.id = id;
  p.world_count = k.indexed ? 256 : 4;
  for (int u = 0; u < U_COUNT; ++u) p.loc[u] = glGetUniformLocation(id, UniformName(u));
  auto [pos, inserted] = programs_.emplace(key, std::move(p));
  return &pos->second;
}

void Device::ApplyUniforms(Program* p) {
  const GLint* L = p->loc;
  glUseProgram(p->id);
  if (L[U_WORLD] >= 0)
    glUniformMatrix4fv(L[U_WORLD], GLsizei(std::min<size_t>(world_.size(), size_t(p->world_count))),
                       GL_FALSE, &world_[0].m[0][0]);
  if (L[U_VIEW] >= 0) glUniformMatrix4fv(L[U_VIEW], 1, GL_FALSE, &view_.m[0][0]);
  if (L[U_PROJ] >= 0) glUniformMatrix4fv(L[U_PROJ], 1, GL_FALSE, &proj_.m[0][0]);
  if (L[U_TEXMAT] >= 0) glUniformMatrix4fv(L[U_TEXMAT], 8, GL_FALSE, &texm_[0].m[0][0]);
  if (L[U_NORMALMAT] >= 0) {
    float inv[9];
    Inverse3(Multiply(world_[0], view_), inv);
    glUniformMatrix3fv(L[U_NORMALMAT], 1, GL_TRUE, inv);
  }
  glUniform4f(L[U_VIEWPORT], float(viewport_.X), float(viewport_.Y), float(viewport_.Width),
              float(viewport_.Height));
  glUniform2f(L[U_HALFPIXEL], 1.0f / float(viewport_.Width), 1.0f / float(viewport_.Height));
  glUniform1f(L[U_POINTSIZE], AsFloat(rs_[D3DRS_POINTSIZE]));
  glUniform4fv(L[U_CLIPPLANE], 1, clip_plane_);
  if (L[U_LDIFF] >= 0) {
    float diff[32] = {}, spec[32] = {}, amb[32] = {}, att[32] = {}, pos[24] = {}, dir[24] = {},
          spot[24] = {};
    int n = 0;
    for (size_t i = 0; i < lights_.size() && n < 8; ++i) {
      if (!lights_[i].enabled) continue;
      const D3DLIGHT9& lt = lights_[i].light;
      std::memcpy(diff + 4 * n, &lt.Diffuse, 16);
      std::memcpy(spec + 4 * n, &lt.Specular, 16);
      std::memcpy(amb + 4 * n, &lt.Ambient, 16);
      att[4 * n] = lt.Attenuation0;
      att[4 * n + 1] = lt.Attenuation1;
      att[4 * n + 2] = lt.Attenuation2;
      att[4 * n + 3] = lt.Range;
      const float* v = &view_.m[0][0];
      float px = lt.Position.x, py = lt.Position.y, pz = lt.Position.z;
      for (int c = 0; c < 3; ++c)
        pos[3 * n + c] = px * v[c] + py * v[4 + c] + pz * v[8 + c] + v[12 + c];
      float dx = lt.Direction.x, dy = lt.Direction.y, dz = lt.Direction.z, len = 0;
      for (int c = 0; c < 3; ++c) {
        dir[3 * n + c] = dx * v[c] + dy * v[4 + c] + dz * v[8 + c];
        len += dir[3 * n + c] * dir[3 * n + c];
      }
      len = std::sqrt(len);
      if (len > 0)
        for (int c = 0; c < 3; ++c) dir[3 * n + c] /= len;
      spot[3 * n] = std::cos(lt.Theta * 0.5f);
      spot[3 * n + 1] = std::cos(lt.Phi * 0.5f);
      spot[3 * n + 2] = lt.Falloff;
      ++n;
    }
    glUniform4fv(L[U_LDIFF], 8, diff);
    glUniform4fv(L[U_LSPEC], 8, spec);
    glUniform4fv(L[U_LAMB], 8, amb);
    glUniform4fv(L[U_LATT], 8, att);
    glUniform3fv(L[U_LPOS], 8, pos);
    glUniform3fv(L[U_LDIR], 8, dir);
    glUniform3fv(L[U_LSPOT], 8, spot);
  }
  glUniform4fv(L[U_MATDIFF], 1, &material_.Diffuse.r);
  glUniform4fv(L[U_MATAMB], 1, &material_.Ambient.r);
  glUniform4fv(L[U_MATSPEC], 1, &material_.Specular.r);
  glUniform4fv(L[U_MATEMIS], 1, &material_.Emissive.r);
  glUniform1f(L[U_MATPOWER], material_.Power);
  float c[4];
  Colour(rs_[D3DRS_AMBIENT], c);
  glUniform4fv(L[U_GLOBALAMB], 1, c);
  Colour(rs_[D3DRS_TEXTUREFACTOR], c);
  glUniform4fv(L[U_TFACTOR], 1, c);
  Colour(rs_[D3DRS_FOGCOLOR], c);
  glUniform4fv(L[U_FOGCOLOR], 1, c);
  glUniform3f(L[U_FOG], AsFloat(rs_[D3DRS_FOGSTART]), AsFloat(rs_[D3DRS_FOGEND]),
              AsFloat(rs_[D3DRS_FOGDENSITY]));
  glUniform1f(L[U_ALPHAREF], float(rs_[D3DRS_ALPHAREF] & 0xFF));
  glUniform1f(L[U_DEPTHREMAP], depth_remap_ ? 1.0f : 0.0f);
  if (L[U_CONST] >= 0) {
    float constants[32];
    for (int i = 0; i < 8; ++i) Colour(tss_[i][D3DTSS_CONSTANT], constants + 4 * i);
    glUniform4fv(L[U_CONST], 8, constants);
  }
  for (int i = 0; i < 8; ++i)
    if (L[U_SAMP0 + i] >= 0) glUniform1i(L[U_SAMP0 + i], i);
}

void Device::ApplyStates() {
  // Textures and samplers.
  for (int i = 0; i < 8; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    TextureCore* t = textures_[i];
    if (!t) continue;
    t->RefreshPalette();
    glBindTexture(t->gl_target(), t->gl_texture());
    const DWORD* s = samp_[i];
    GLuint smp = samplers_[i];
    glBindSampler(GLuint(i), smp);
    bool mip = s[D3DSAMP_MIPFILTER] != D3DTEXF_NONE && t->levels() > 1;
    GLint min = Linear(s[D3DSAMP_MINFILTER]) ? GL_LINEAR : GL_NEAREST;
    if (mip)
      min = Linear(s[D3DSAMP_MINFILTER])
                ? (Linear(s[D3DSAMP_MIPFILTER]) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                : (Linear(s[D3DSAMP_MIPFILTER]) ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER,
                        Linear(s[D3DSAMP_MAGFILTER]) ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, Address(s[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, Address(s[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, Address(s[D3DSAMP_ADDRESSW]));
    float border[4];
    Colour(s[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, AsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
  }
  glActiveTexture(GL_TEXTURE0);

  // Depth and stencil, when a depth-stencil surface is bound.
  bool depth = depth_stencil_ != nullptr;
  if (depth && rs_[D3DRS_ZENABLE]) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Compare(rs_[D3DRS_ZFUNC]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(depth && rs_[D3DRS_ZENABLE] && rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  bool stencil = depth && depth_stencil_->image().info->stencil && rs_[D3DRS_STENCILENABLE];
  if (stencil) {
    glEnable(GL_STENCIL_TEST);
    GLint ref = GLint(rs_[D3DRS_STENCILREF] & 0xFF);
    GLuint mask = rs_[D3DRS_STENCILMASK];
    bool two = rs_[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    // Rendering flips rows, so Direct3D's clockwise faces are GL's front faces.
    glStencilFuncSeparate(GL_FRONT, Compare(rs_[D3DRS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(rs_[D3DRS_STENCILFAIL]),
                        StencilOp(rs_[D3DRS_STENCILZFAIL]), StencilOp(rs_[D3DRS_STENCILPASS]));
    DWORD bf = two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC;
    glStencilFuncSeparate(GL_BACK, Compare(rs_[bf]), ref, mask);
    glStencilOpSeparate(GL_BACK, StencilOp(rs_[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                        StencilOp(rs_[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                        StencilOp(rs_[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
    glStencilMask(rs_[D3DRS_STENCILWRITEMASK]);
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  // Faces: Direct3D's clockwise (on screen) is GL's counter-clockwise after the flip.
  glFrontFace(GL_CCW);
  switch (rs_[D3DRS_CULLMODE]) {
    case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
  }
  DWORD fill = rs_[D3DRS_FILLMODE];
  glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT
                                   : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);

  // Blending.
  if (rs_[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
    if (src == D3DBLEND_BOTHSRCALPHA) { src = D3DBLEND_SRCALPHA; dst = D3DBLEND_INVSRCALPHA; }
    if (src == D3DBLEND_BOTHINVSRCALPHA) { src = D3DBLEND_INVSRCALPHA; dst = D3DBLEND_SRCALPHA; }
    glBlendFunc(BlendFactor(src), BlendFactor(dst));
    glBlendEquation(BlendEquation(rs_[D3DRS_BLENDOP]));
    float bc[4];
    Colour(rs_[D3DRS_BLENDFACTOR], bc);
    glBlendColor(bc[0], bc[1], bc[2], bc[3]);
  } else {
    glDisable(GL_BLEND);
  }
  DWORD cw = rs_[D3DRS_COLORWRITEENABLE];
  glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1);

  // The bias arrives as the bits of a float in depth units.
  float bias = AsFloat(rs_[D3DRS_DEPTHBIAS]), slope = AsFloat(rs_[D3DRS_SLOPESCALEDEPTHBIAS]);
  if (std::isfinite(bias) && std::isfinite(slope) && (bias != 0.0f || slope != 0.0f)) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_POLYGON_OFFSET_POINT);
    glPolygonOffset(slope, bias * 16777216.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
  }
  if (rs_[D3DRS_CLIPPLANEENABLE] & 1) glEnable(GL_CLIP_DISTANCE0);
  else glDisable(GL_CLIP_DISTANCE0);
  glDisable(GL_SCISSOR_TEST);
}

void Device::SetupVertexInput(UINT base) {
  Layout l = LayoutOf(fvf_);
  UINT stride = stream_stride_ ? stream_stride_ : l.size;
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, stream_->gl_buffer());
  auto at = [&](UINT off) {
    return reinterpret_cast<const void*>(uintptr_t(base + off));
  };
  for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, l.pos_comps, GL_FLOAT, GL_FALSE, GLsizei(stride), at(0));
  if (l.weights) {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, l.weights, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.off_weights));
  }
  if (l.indices) {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), at(l.off_indices));
  }
  if (l.normal) {
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.off_normal));
  }
  if (l.psize) {
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.off_psize));
  }
  if (l.diffuse) {
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(l.off_diffuse));
  }
  if (l.specular) {
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                          at(l.off_specular));
  }
  for (int i = 0; i < l.tex_count; ++i) {
    glEnableVertexAttribArray(GLuint(7 + i));
    glVertexAttribPointer(GLuint(7 + i), l.tex_size[i], GL_FLOAT, GL_FALSE, GLsizei(stride),
                          at(l.off_tex[i]));
  }
}

bool Device::BindForDraw() {
  ApplyTargets();
  Program* p = GetProgram();
  if (!p) return false;
  ApplyStates();
  ApplyUniforms(p);
  SetupVertexInput(stream_offset_);
  return true;
}

bool Device::PrepareDraw(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices) {
  uint64_t n = count;
  switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; break;
    case D3DPT_LINELIST: *mode = GL_LINES; n *= 2; break;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; n += 1; break;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; n *= 3; break;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; n += 2; break;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; n += 2; break;
    default: return false;
  }
  if (count == 0 || n > 0x7FFFFFFF) return false;
  *vertices = GLsizei(n);
  return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  GLenum mode;
  GLsizei n;
  if (!PrepareDraw(type, count, &mode, &n) || !stream_ || !fvf_) return D3DERR_INVALIDCALL;
  Layout l = LayoutOf(fvf_);
  if (!l.valid) return D3DERR_INVALIDCALL;
  UINT stride = stream_stride_ ? stream_stride_ : l.size;
  if (stride < l.size) return D3DERR_INVALIDCALL;
  // Every vertex read must lie inside the buffer.
  uint64_t end = uint64_t(stream_offset_) + (uint64_t(start) + uint64_t(n) - 1) * stride + l.size;
  if (end > stream_->length()) return D3DERR_INVALIDCALL;
  if (lost_ || !render_target_) return D3D_OK;
  if (!BindForDraw()) return D3DERR_DRIVERINTERNALERROR;
  glDrawArrays(mode, GLint(start), n);
  render_target_->image().gpu_newer = true;
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT, UINT,
                                     UINT start_index, UINT count) {
  GLenum mode;
  GLsizei n;
  if (!PrepareDraw(type, count, &mode, &n) || !stream_ || !indices_ || !fvf_)
    return D3DERR_INVALIDCALL;
  Layout l = LayoutOf(fvf_);
  if (!l.valid) return D3DERR_INVALIDCALL;
  UINT stride = stream_stride_ ? stream_stride_ : l.size;
  if (stride < l.size) return D3DERR_INVALIDCALL;
  size_t isize = indices32_ ? 4 : 2;
  uint64_t index_end = (uint64_t(start_index) + uint64_t(n)) * isize;
  if (index_end > indices_->length()) return D3DERR_INVALIDCALL;
  // Every index, moved by the base vertex, must name a vertex in the buffer.
  uint64_t available = stream_->length() < stream_offset_ + l.size
                           ? 0
                           : (stream_->length() - stream_offset_ - l.size) / stride + 1;
  const uint8_t* idx = indices_->cpu_data() + size_t(start_index) * isize;
  int64_t lowest = INT64_MAX, highest = INT64_MIN;
  for (GLsizei i = 0; i < n; ++i) {
    uint32_t v;
    if (indices32_) {
      v = uint32_t(idx[4 * i]) | uint32_t(idx[4 * i + 1]) << 8 | uint32_t(idx[4 * i + 2]) << 16 |
          uint32_t(idx[4 * i + 3]) << 24;
    } else {
      v = uint32_t(idx[2 * i]) | uint32_t(idx[2 * i + 1]) << 8;
    }
    lowest = std::min<int64_t>(lowest, v);
    highest = std::max<int64_t>(highest, v);
  }
  if (lowest + base_vertex < 0 || uint64_t(highest + base_vertex) >= available)
    return D3DERR_INVALIDCALL;
  if (lost_ || !render_target_) return D3D_OK;
  if (!BindForDraw()) return D3DERR_DRIVERINTERNALERROR;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->gl_buffer());
  glDrawElementsBaseVertex(mode, n, indices32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(start_index) * isize),
                           base_vertex);
  render_target_->image().gpu_newer = true;
  return D3D_OK;
}

}  // namespace d3d9
