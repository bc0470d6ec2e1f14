// GLSL generated from the fixed-function state: transforms and vertex
// blending, lights, texture coordinates, the eight combiner stages, fog and
// alpha test.
#include "platform/d3d9/ffp.h"

#include <string>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {
namespace {

const char* const kUniformNames[] = {
    "uWorld",   "uView",    "uProj",    "uNormalMat", "uTexMat",   "uViewport", "uHalfPixel",
    "uPointSize", "uClipPlane", "uLDiff", "uLSpec",   "uLAmb",     "uLPos",     "uLDir",
    "uLAtt",    "uLSpot",   "uMatDiff", "uMatAmb",    "uMatSpec",  "uMatEmis",  "uMatPower",
    "uGlobalAmb", "uTFactor", "uFogColor", "uFog",    "uAlphaRef", "uDepthRemap", "uConst", "uSamp0",    "uSamp1",
    "uSamp2",   "uSamp3",   "uSamp4",   "uSamp5",     "uSamp6",    "uSamp7"};
static_assert(sizeof(kUniformNames) / sizeof(kUniformNames[0]) == U_COUNT);

std::string S(int i) { return std::to_string(i); }

bool UsesArg(DWORD op, int which) {
  switch (op) {
    case D3DTOP_SELECTARG1: return which == 1;
    case D3DTOP_SELECTARG2: return which == 2;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return true;
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return false;
    default: return which != 0;
  }
}

bool ReadsTexture(DWORD op, DWORD a0, DWORD a1, DWORD a2) {
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  const DWORD args[3] = {a0, a1, a2};
  for (int i = 0; i < 3; ++i)
    if (UsesArg(op, i) && (args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
  return false;
}

// One argument as a vec4 expression, with its modifiers.
std::string Arg(DWORD arg, int stage) {
  std::string base;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    case D3DTA_CURRENT: base = "cur"; break;
    case D3DTA_TEXTURE: base = "tex"; break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = "uConst[" + S(stage) + "]"; break;
    default: base = "vec4(0.0)"; break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) base = "vec4((" + base + ").a)";
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The operation on arguments a0, a1, a2 (vec4 expressions), for channel
// selector sel (".rgb" or ".a").
std::string Op(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2,
               const char* sel, bool colour) {
  auto c = [&](const std::string& a) { return "(" + a + ")" + sel; };
  std::string one = colour ? "vec3(1.0)" : "1.0";
  switch (op) {
    case D3DTOP_SELECTARG1: return c(a1);
    case D3DTOP_SELECTARG2: return c(a2);
    case D3DTOP_MODULATE: return c(a1) + " * " + c(a2);
    case D3DTOP_MODULATE2X: return c(a1) + " * " + c(a2) + " * 2.0";
    case D3DTOP_MODULATE4X: return c(a1) + " * " + c(a2) + " * 4.0";
    case D3DTOP_ADD: return c(a1) + " + " + c(a2);
    case D3DTOP_ADDSIGNED: return c(a1) + " + " + c(a2) + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + c(a1) + " + " + c(a2) + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return c(a1) + " - " + c(a2);
    case D3DTOP_ADDSMOOTH: return c(a1) + " + " + c(a2) + " - " + c(a1) + " * " + c(a2);
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", uTFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", cur.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return c(a1) + " + " + c(a2) + " * (1.0 - tex.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return colour ? c(a1) + " + (" + a1 + ").a * " + c(a2) : c(a1);
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return colour ? c(a1) + " * " + c(a2) + " + vec3((" + a1 + ").a)" : c(a1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return colour ? "(1.0 - (" + a1 + ").a) * " + c(a2) + " + " + c(a1) : c(a1);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return colour ? "(vec3(1.0) - " + c(a1) + ") * " + c(a2) + " + vec3((" + a1 + ").a)"
                    : c(a1);
    case D3DTOP_DOTPRODUCT3: {
      std::string d = "clamp(4.0 * dot((" + a1 + ").rgb - vec3(0.5), (" + a2 +
                      ").rgb - vec3(0.5)), 0.0, 1.0)";
      return colour ? "vec3(" + d + ")" : d;
    }
    case D3DTOP_MULTIPLYADD: return c(a0) + " + " + c(a1) + " * " + c(a2);
    case D3DTOP_LERP: return c(a0) + " * " + c(a1) + " + (" + one + " - " + c(a0) + ") * " + c(a2);
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return std::string("cur") + sel;
    default: return c(a1);  // PREMODULATE and anything unknown select argument 1
  }
}

std::string Material(uint8_t source, const char* uniform, const FfpKey& k) {
  if (source == 1 && k.has_diffuse) return "aDiffuse";
  if (source == 2 && k.has_specular) return "aSpecular";
  return uniform;
}

}  // namespace

const char* UniformName(int u) { return kUniformNames[u]; }

std::string GenerateVertexShader(const FfpKey& k) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 aPos;\n"
       "layout(location = 1) in vec4 aWeights;\n"
       "layout(location = 2) in vec4 aIndices;\n"
       "layout(location = 3) in vec3 aNormal;\n"
       "layout(location = 4) in float aPsize;\n"
       "layout(location = 5) in vec4 aDiffuse;\n"
       "layout(location = 6) in vec4 aSpecular;\n";
  for (int i = 0; i < 8; ++i) s += "layout(location = " + S(7 + i) + ") in vec4 aTex" + S(i) + ";\n";
  s += "uniform mat4 uWorld[" + S(k.indexed ? 256 : 4) + "];\n";
  s += "uniform mat4 uView, uProj, uTexMat[8];\nuniform mat3 uNormalMat;\n"
       "uniform vec4 uViewport, uClipPlane;\nuniform vec2 uHalfPixel;\nuniform float uPointSize, uDepthRemap;\n"
       "uniform vec4 uLDiff[8], uLSpec[8], uLAmb[8], uLAtt[8];\n"
       "uniform vec3 uLPos[8], uLDir[8], uLSpot[8];\n"
       "uniform vec4 uMatDiff, uMatAmb, uMatSpec, uMatEmis, uGlobalAmb;\nuniform float uMatPower;\n";
  const char* flat = k.flat ? "flat " : "";
  s += std::string(flat) + "out vec4 vDiffuse;\n" + flat + "out vec4 vSpecular;\n";
  s += "out vec4 vTex[8];\nout float vFogDepth;\n";
  s += "void main() {\n  vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);\n  vec3 N = vec3(0.0);\n";
  if (k.rhw) {
    // Screen-space vertices: the pixel centre rule adds half a pixel.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
         "  vec2 ndc = vec2((aPos.x + 0.5 - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
         "                  (aPos.y + 0.5 - uViewport.y) * 2.0 / uViewport.w - 1.0);\n"
         "  gl_Position = vec4(ndc * w, aPos.z * w, w);\n"
         "  eye = vec4(0.0, 0.0, w, 1.0);\n";
    if (k.clip_plane) s += "  gl_ClipDistance[0] = 0.0;\n";
  } else {
    s += "  vec4 pos = vec4(aPos.xyz, 1.0);\n  vec4 world;\n";
    if (k.blend_matrices == 0) {
      s += "  world = uWorld[0] * pos;\n  eye = uView * world;\n  N = uNormalMat * aNormal;\n";
    } else {
      s += "  world = vec4(0.0);\n  vec3 wn = vec3(0.0);\n  float rest = 1.0;\n  int m;\n  float bw;\n";
      for (int i = 0; i < k.blend_matrices; ++i) {
        std::string idx = k.indexed ? "int(aIndices[" + S(i) + "] + 0.5)" : S(i);
        s += "  m = " + idx + ";\n";
        if (i + 1 < k.blend_matrices)
          s += "  bw = " + (i < k.vertex_weights ? "aWeights[" + S(i) + "]" : std::string("0.0")) +
               ";\n  rest -= bw;\n";
        else
          s += "  bw = rest;\n";
        s += "  world += bw * (uWorld[m] * pos);\n  wn += bw * (mat3(uWorld[m]) * aNormal);\n";
      }
      s += "  eye = uView * world;\n  N = mat3(uView) * wn;\n";
    }
    if (k.normalize) s += "  N = normalize(N);\n";
    s += "  gl_Position = uProj * eye;\n"
         // Pixel centres at integer coordinates, and rows from the top.
         "  gl_Position.x += gl_Position.w * uHalfPixel.x;\n"
         "  gl_Position.y = -gl_Position.y + gl_Position.w * uHalfPixel.y;\n";
    if (k.clip_plane) s += "  gl_ClipDistance[0] = dot(uClipPlane, world);\n";
  }
  // Without clip control GL clips z from -w to w: move Direct3D's 0..w there.
  s += "  gl_Position.z = mix(gl_Position.z, 2.0 * gl_Position.z - gl_Position.w, uDepthRemap);\n";
  s += k.has_psize ? "  gl_PointSize = aPsize;\n" : "  gl_PointSize = uPointSize;\n";
  if (k.lighting && !k.rhw) {
    s += "  vec4 md = " + Material(k.mat_source[0], "uMatDiff", k) + ";\n";
    s += "  vec4 ma = " + Material(k.mat_source[1], "uMatAmb", k) + ";\n";
    s += "  vec4 ms = " + Material(k.mat_source[2], "uMatSpec", k) + ";\n";
    s += "  vec4 me = " + Material(k.mat_source[3], "uMatEmis", k) + ";\n";
    s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n"
         "  vec3 L; float att; float ndl;\n";
    for (int i = 0; i < 8; ++i) {
      int t = k.light_type[i];
      if (!t) continue;
      std::string n = S(i);
      if (t == D3DLIGHT_DIRECTIONAL) {
        s += "  L = -uLDir[" + n + "];\n  att = 1.0;\n";
      } else {
        s += "  {\n    vec3 d = uLPos[" + n + "] - eye.xyz;\n    float dist = length(d);\n"
             "    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
             "    float den = uLAtt[" + n + "].x + uLAtt[" + n + "].y * dist + uLAtt[" + n +
             "].z * dist * dist;\n"
             "    att = dist > uLAtt[" + n + "].w ? 0.0 : 1.0 / max(den, 1e-6);\n";
        if (t == D3DLIGHT_SPOT)
          s += "    float rho = dot(-L, uLDir[" + n + "]);\n"
               "    float cs = uLSpot[" + n + "].x, cp = uLSpot[" + n + "].y;\n"
               "    att *= rho > cs ? 1.0 : (rho <= cp ? 0.0 : pow((rho - cp) / (cs - cp), uLSpot[" +
               n + "].z));\n";
        s += "  }\n";
      }
      s += "  ndl = max(dot(N, L), 0.0);\n"
           "  amb += att * uLAmb[" + n + "].rgb;\n"
           "  dif += att * ndl * uLDiff[" + n + "].rgb;\n";
      if (k.specular) {
        s += std::string("  if (ndl > 0.0) {\n    vec3 V = ") +
             (k.local_viewer ? "normalize(-eye.xyz)" : "vec3(0.0, 0.0, -1.0)") +
             ";\n    vec3 H = normalize(V + L);\n"
             "    spe += att * pow(max(dot(N, H), 0.0), uMatPower) * uLSpec[" + n + "].rgb;\n  }\n";
      }
    }
    s += "  vDiffuse = vec4(clamp(me.rgb + ma.rgb * (uGlobalAmb.rgb + amb) + md.rgb * dif, 0.0, 1.0), md.a);\n"
         "  vSpecular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), ms.a);\n";
  } else {
    s += k.has_diffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
    s += k.has_specular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
  }
  s += "  vFogDepth = eye.z;\n";
  for (int i = 0; i < 8; ++i) {
    const FfpStage& st = k.stage[i];
    if (st.colorop == D3DTOP_DISABLE) break;
    if (!st.tex_kind) continue;
    std::string tc;
    switch (st.coord_gen) {
      case 1: tc = "vec4(N, 1.0)"; break;
      case 2: tc = "vec4(eye.xyz, 1.0)"; break;
      case 3: tc = "vec4(reflect(normalize(eye.xyz), normalize(N)), 1.0)"; break;
      default: {
        int set = st.coord_set & 7;
        std::string a = "aTex" + S(set);
        switch (k.tex_size[set]) {
          case 1: tc = "vec4(" + a + ".x, 1.0, 0.0, 0.0)"; break;
          case 2: tc = "vec4(" + a + ".xy, 1.0, 0.0)"; break;
          case 3: tc = "vec4(" + a + ".xyz, 1.0)"; break;
          case 4: tc = a; break;
          default: tc = "vec4(0.0, 0.0, 0.0, 1.0)"; break;
        }
      }
    }
    if (st.ttff_count) tc = "uTexMat[" + S(i) + "] * " + tc;
    s += "  vTex[" + S(i) + "] = " + tc + ";\n";
  }
  s += "}\n";
  return s;
}

std::string GenerateFragmentShader(const FfpKey& k) {
  std::string s = "#version 330 core\n";
  const char* flat = k.flat ? "flat " : "";
  s += std::string(flat) + "in vec4 vDiffuse;\n" + flat + "in vec4 vSpecular;\n";
  s += "in vec4 vTex[8];\nin float vFogDepth;\n";
  s += "uniform vec4 uTFactor, uFogColor, uConst[8];\nuniform vec3 uFog;\nuniform float uAlphaRef;\n";
  for (int i = 0; i < 8; ++i) {
    const FfpStage& st = k.stage[i];
    if (st.colorop == D3DTOP_DISABLE) break;
    if (!st.tex_kind) continue;
    const char* type = st.tex_kind == 2 ? "samplerCube" : st.tex_kind == 3 ? "sampler3D" : "sampler2D";
    s += std::string("uniform ") + type + " uSamp" + S(i) + ";\n";
  }
  s += "out vec4 oColor;\n";
  s += "void main() {\n  vec4 cur = vDiffuse;\n  vec4 temp = vec4(0.0);\n  vec4 tex = vec4(1.0);\n"
       "  vec3 rc; float ra; vec4 tc;\n";
  for (int i = 0; i < 8; ++i) {
    const FfpStage& st = k.stage[i];
    if (st.colorop == D3DTOP_DISABLE) break;
    std::string n = S(i);
    if (st.tex_kind) {
      s += "  tc = vTex[" + n + "];\n";
      if (st.projected && st.ttff_count >= 2)
        s += "  tc.xyz /= tc[" + S(st.ttff_count - 1) + "];\n";
      s += "  tex = texture(uSamp" + n + (st.tex_kind == 1 ? ", tc.xy);\n" : ", tc.xyz);\n");
    } else {
      s += "  tex = vec4(1.0);\n";
    }
    // A stage that reads a texture it does not have passes its input on.
    bool colour_passes = !st.tex_kind && ReadsTexture(st.colorop, st.carg0, st.carg1, st.carg2);
    bool alpha_passes = !st.tex_kind && ReadsTexture(st.alphaop, st.aarg0, st.aarg1, st.aarg2);
    std::string c0 = Arg(st.carg0, i), c1 = Arg(st.carg1, i), c2 = Arg(st.carg2, i);
    std::string a0 = Arg(st.aarg0, i), a1 = Arg(st.aarg1, i), a2 = Arg(st.aarg2, i);
    s += "  rc = " + (colour_passes ? std::string("cur.rgb") : Op(st.colorop, c0, c1, c2, ".rgb", true)) + ";\n";
    if (st.colorop == D3DTOP_DOTPRODUCT3 && !colour_passes)
      s += "  ra = rc.r;\n";
    else if (st.alphaop == D3DTOP_DISABLE || alpha_passes)
      s += "  ra = cur.a;\n";
    else
      s += "  ra = " + Op(st.alphaop, a0, a1, a2, ".a", false) + ";\n";
    s += std::string("  ") + (st.result_temp ? "temp" : "cur") + " = clamp(vec4(rc, ra), 0.0, 1.0);\n";
  }
  if (k.specular) s += "  cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
  if (k.fog_mode) {
    s += "  float d = abs(vFogDepth);\n  float f;\n";
    if (k.fog_mode == D3DFOG_LINEAR)
      s += "  f = uFog.y == uFog.x ? (d < uFog.y ? 1.0 : 0.0) : (uFog.y - d) / (uFog.y - uFog.x);\n";
    else if (k.fog_mode == D3DFOG_EXP)
      s += "  f = exp(-uFog.z * d);\n";
    else
      s += "  f = exp(-(uFog.z * d) * (uFog.z * d));\n";
    s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(f, 0.0, 1.0));\n";
  }
  if (k.alpha_func && k.alpha_func != D3DCMP_ALWAYS) {
    static const char* const kCmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    std::string cmp = kCmp[k.alpha_func];
    std::string test = (cmp == "false" || cmp == "true") ? cmp : "a " + cmp + " uAlphaRef";
    s += "  float a = floor(cur.a * 255.0 + 0.5);\n  if (!(" + test + ")) discard;\n";
  }
  s += "  oColor = cur;\n}\n";
  return s;
}

}  // namespace d3d9
