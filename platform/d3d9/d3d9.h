// Direct3D 9 as the engine calls it: the object, the device, its resources,
// states and result codes, implemented on OpenGL 3.3 core in an SDL window.
// Only the members and constants the engine uses are declared; the values are
// the documented ones.
#pragma once

#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/d3dtypes.h"
#include "platform/win32/win32.h"

// ---- Basic types -------------------------------------------------------
using INT = int32_t;
using FLOAT = float;
using D3DCOLOR = DWORD;

// Success is the same code as the generic S_OK. Every D3DERR_ code below has its top bit set, so
// each is written as an unsigned literal and then cast to HRESULT.
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = static_cast<HRESULT>(0x88760819u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = static_cast<HRESULT>(0x8876081Au);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = static_cast<HRESULT>(0x8876081Bu);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = static_cast<HRESULT>(0x8876081Cu);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = static_cast<HRESULT>(0x8876081Du);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = static_cast<HRESULT>(0x8876081Eu);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = static_cast<HRESULT>(0x8876081Fu);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = static_cast<HRESULT>(0x88760821u);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = static_cast<HRESULT>(0x88760822u);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = static_cast<HRESULT>(0x88760826u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
// These two codes mark a lost device; the d3d9::MakeDeviceLost note says which call answers which.
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
// OUTOFVIDEOMEMORY and WASSTILLDRAWING sit outside the run of neighbouring values, so the codes do
// not form one contiguous range and a lookup must compare each code for equality rather than index
// by offset.
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = static_cast<HRESULT>(0x8876086Du);
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);


// The symbolic name and the description of a result code (our own texts);
// an unknown code gets a generic pair. The texts live as long as the program.
const char* DXGetErrorString9A(HRESULT hr);
// The short name comes from DXGetErrorString9A and the longer text from this one, so a caller that
// logs a failure passes the same HRESULT to both.
const char* DXGetErrorDescription9A(HRESULT hr);

// The version a caller hands to Direct3DCreate9.
constexpr UINT D3D_SDK_VERSION = 32;
// The first adapter; the IDirect3D9 methods take adapter indices from 0 up to GetAdapterCount() -
// 1.
constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- Enumerations ------------------------------------------------------
using D3DFORMAT = DWORD;
// Packs four characters into a format code, with the first character in the lowest byte. The
// uint8_t casts stop a char above 0x7F, which is negative where char is signed, from
// sign-extending into the higher bytes. Example: 'D','X','T','1' are 0x44, 0x58, 0x54 and 0x31,
// which gives 0x31545844.
constexpr DWORD D3D_MAKEFOURCC(char a, char b, char c, char d) {
  return DWORD(uint8_t(a)) | DWORD(uint8_t(b)) << 8 | DWORD(uint8_t(c)) << 16 |
         DWORD(uint8_t(d)) << 24;
}
// Formats are plain numbers. Channel letters run from the most significant bits down, so an
// A8R8G8B8 pixel read as a 32-bit word is 0xAARRGGBB, the same layout as D3DCOLOR.
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
// Palette formats: each pixel indexes an entry set with SetPaletteEntries, in the palette chosen
// by SetCurrentTexturePalette.
constexpr D3DFORMAT D3DFMT_A8P8 = 40;
constexpr D3DFORMAT D3DFMT_P8 = 41;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_A4L4 = 52;
constexpr D3DFORMAT D3DFMT_V8U8 = 60;
constexpr D3DFORMAT D3DFMT_L6V5U5 = 61;
constexpr D3DFORMAT D3DFMT_X8L8V8U8 = 62;
// The FOURCC formats from here on come from D3D_MAKEFOURCC. Their character bytes put them far
// above the small numbered formats, so the two kinds never collide. UYVY and YUY2 hold YUV pixels
// in pairs; DXT1 to DXT5 are block-compressed.
constexpr D3DFORMAT D3DFMT_UYVY = D3D_MAKEFOURCC('U', 'Y', 'V', 'Y');
constexpr D3DFORMAT D3DFMT_YUY2 = D3D_MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr D3DFORMAT D3DFMT_DXT1 = D3D_MAKEFOURCC('D', 'X', 'T', '1');
constexpr D3DFORMAT D3DFMT_DXT2 = D3D_MAKEFOURCC('D', 'X', 'T', '2');
constexpr D3DFORMAT D3DFMT_DXT3 = D3D_MAKEFOURCC('D', 'X', 'T', '3');
constexpr D3DFORMAT D3DFMT_DXT4 = D3D_MAKEFOURCC('D', 'X', 'T', '4');
constexpr D3DFORMAT D3DFMT_DXT5 = D3D_MAKEFOURCC('D', 'X', 'T', '5');
// Depth-stencil formats: the number after D is the depth bits, after S the stencil bits, and X
// marks unused bits. For example, D24S8 packs 24 depth bits and 8 stencil bits into 32.
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_D32F_LOCKABLE = 82;
constexpr D3DFORMAT D3DFMT_D24FS8 = 83;
// Index formats for CreateIndexBuffer: INDEX16 holds 16-bit indices and INDEX32 holds 32-bit ones.
constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_INDEX32 = 102;

using D3DDEVTYPE = DWORD;
// Device types for CheckDeviceType, GetDeviceCaps and CreateDevice; D3DCAPS9::DeviceType reports
// one of them back.
constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;

using D3DPOOL = DWORD;
// Pools passed to the Create methods and reported back in the Pool field of the *_DESC records.
constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
constexpr D3DPOOL D3DPOOL_MANAGED = 1;
constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;
constexpr D3DPOOL D3DPOOL_SCRATCH = 3;

using D3DRESOURCETYPE = DWORD;
// GetType answers one of these, and the *_DESC records carry the same value in Type.
constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

// Usage bits are ORed into the Create methods' usage argument and echoed in the *_DESC records.
// For example, a dynamic write-only vertex buffer passes 0x200 | 0x8 = 0x208.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

// Lock flags, ORed into LockRect, LockBox and the buffers' Lock.
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// Behaviour flags for IDirect3D9::CreateDevice. The three vertex-processing choices are separate
// bits, and a caller picks one of them.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Clear's flags argument ORs these; clearing colour and depth together passes 3.
constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

using D3DSWAPEFFECT = DWORD;
// The swap effect and the presentation intervals go into D3DPRESENT_PARAMETERS, the intervals into
// its PresentationInterval field.
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
// Unlike the small interval values, this one is the top bit alone, so it cannot be confused with a
// count of vertical blanks to wait.
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
using D3DMULTISAMPLE_TYPE = DWORD;
// The only multisample type declared; MultiSampleType takes it when no multisampling is wanted.
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
using D3DBACKBUFFER_TYPE = DWORD;
constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;
// Flags for SetGammaRamp.
constexpr DWORD D3DSGR_NO_CALIBRATION = 0;
constexpr DWORD D3DSGR_CALIBRATE = 1;

using D3DPRIMITIVETYPE = DWORD;
// Primitive types for DrawPrimitive and DrawIndexedPrimitive. Their primitive_count counts
// primitives, not vertices: a list of 4 triangles uses 12 vertices, a strip or fan of 4 uses 6,
// and a line strip of 4 uses 5.
constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

using D3DTEXTUREFILTERTYPE = DWORD;
// Filter values shared by StretchRect's filter argument and the sampler states D3DSAMP_MAGFILTER,
// MINFILTER and MIPFILTER. D3DTEXF_NONE as the mip filter means no mipmapping.
constexpr DWORD D3DTEXF_NONE = 0;
constexpr DWORD D3DTEXF_POINT = 1;
constexpr DWORD D3DTEXF_LINEAR = 2;
constexpr DWORD D3DTEXF_ANISOTROPIC = 3;
constexpr DWORD D3DTEXF_PYRAMIDALQUAD = 6;
constexpr DWORD D3DTEXF_GAUSSIANQUAD = 7;

using D3DCUBEMAP_FACES = DWORD;
// Face indices 0 to 5 for the cube texture's GetCubeMapSurface, LockRect and UnlockRect.
constexpr DWORD D3DCUBEMAP_FACE_POSITIVE_X = 0;
constexpr DWORD D3DCUBEMAP_FACE_NEGATIVE_X = 1;
constexpr DWORD D3DCUBEMAP_FACE_POSITIVE_Y = 2;
constexpr DWORD D3DCUBEMAP_FACE_NEGATIVE_Y = 3;
constexpr DWORD D3DCUBEMAP_FACE_POSITIVE_Z = 4;
constexpr DWORD D3DCUBEMAP_FACE_NEGATIVE_Z = 5;

// Render states.
using D3DRENDERSTATETYPE = DWORD;
// Each D3DRS_ value names a slot whose DWORD value SetRenderState and GetRenderState carry. The
// numbers have gaps because only the states the engine uses are declared, all of them below
// D3DRS_COUNT.
constexpr DWORD D3DRS_ZENABLE = 7;
constexpr DWORD D3DRS_FILLMODE = 8;
constexpr DWORD D3DRS_SHADEMODE = 9;
constexpr DWORD D3DRS_ZWRITEENABLE = 14;
constexpr DWORD D3DRS_ALPHATESTENABLE = 15;
constexpr DWORD D3DRS_LASTPIXEL = 16;
constexpr DWORD D3DRS_SRCBLEND = 19;
constexpr DWORD D3DRS_DESTBLEND = 20;
constexpr DWORD D3DRS_CULLMODE = 22;
constexpr DWORD D3DRS_ZFUNC = 23;
constexpr DWORD D3DRS_ALPHAREF = 24;
constexpr DWORD D3DRS_ALPHAFUNC = 25;
constexpr DWORD D3DRS_DITHERENABLE = 26;
constexpr DWORD D3DRS_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRS_FOGENABLE = 28;
constexpr DWORD D3DRS_SPECULARENABLE = 29;
// FOGCOLOR, AMBIENT, TEXTUREFACTOR and BLENDFACTOR take a D3DCOLOR. FOGSTART, FOGEND, FOGDENSITY,
// POINTSIZE and the two depth-bias states take a float whose bits are passed in the DWORD.
constexpr DWORD D3DRS_FOGCOLOR = 34;
constexpr DWORD D3DRS_FOGTABLEMODE = 35;
constexpr DWORD D3DRS_FOGSTART = 36;
constexpr DWORD D3DRS_FOGEND = 37;
constexpr DWORD D3DRS_FOGDENSITY = 38;
constexpr DWORD D3DRS_RANGEFOGENABLE = 48;
constexpr DWORD D3DRS_STENCILENABLE = 52;
constexpr DWORD D3DRS_STENCILFAIL = 53;
constexpr DWORD D3DRS_STENCILZFAIL = 54;
constexpr DWORD D3DRS_STENCILPASS = 55;
constexpr DWORD D3DRS_STENCILFUNC = 56;
constexpr DWORD D3DRS_STENCILREF = 57;
constexpr DWORD D3DRS_STENCILMASK = 58;
constexpr DWORD D3DRS_STENCILWRITEMASK = 59;
constexpr DWORD D3DRS_TEXTUREFACTOR = 60;
constexpr DWORD D3DRS_CLIPPING = 136;
constexpr DWORD D3DRS_LIGHTING = 137;
constexpr DWORD D3DRS_AMBIENT = 139;
constexpr DWORD D3DRS_FOGVERTEXMODE = 140;
constexpr DWORD D3DRS_COLORVERTEX = 141;
constexpr DWORD D3DRS_LOCALVIEWER = 142;
constexpr DWORD D3DRS_NORMALIZENORMALS = 143;
constexpr DWORD D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr DWORD D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr DWORD D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr DWORD D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr DWORD D3DRS_VERTEXBLEND = 151;
constexpr DWORD D3DRS_CLIPPLANEENABLE = 152;
constexpr DWORD D3DRS_POINTSIZE = 154;
constexpr DWORD D3DRS_INDEXEDVERTEXBLENDENABLE = 167;
constexpr DWORD D3DRS_COLORWRITEENABLE = 168;
constexpr DWORD D3DRS_BLENDOP = 171;
constexpr DWORD D3DRS_SLOPESCALEDEPTHBIAS = 175;
// With TWOSIDEDSTENCILMODE on, the CCW_ states give the stencil test and operations for
// counter-clockwise triangles, while the plain STENCIL states serve clockwise ones. The device
// reports this ability in D3DSTENCILCAPS_TWOSIDED.
constexpr DWORD D3DRS_TWOSIDEDSTENCILMODE = 185;
constexpr DWORD D3DRS_CCW_STENCILFAIL = 186;
constexpr DWORD D3DRS_CCW_STENCILZFAIL = 187;
constexpr DWORD D3DRS_CCW_STENCILPASS = 188;
constexpr DWORD D3DRS_CCW_STENCILFUNC = 189;
constexpr DWORD D3DRS_BLENDFACTOR = 193;
constexpr DWORD D3DRS_DEPTHBIAS = 195;
constexpr DWORD D3DRS_COUNT = 210;  // one past the highest state we keep

// Values for D3DRS_ZENABLE; USEW asks for w-buffering instead of z.
constexpr DWORD D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2;
// Values for D3DRS_FILLMODE; they start at 1, so 0 is not a valid fill mode.
constexpr DWORD D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
constexpr DWORD D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// Values for D3DRS_CULLMODE: CCW culls triangles whose vertices appear counter-clockwise on
// screen, and NONE draws both sides.
constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
// Comparison functions shared by ZFUNC, ALPHAFUNC, STENCILFUNC and CCW_STENCILFUNC. For example,
// with ALPHAFUNC = D3DCMP_GREATER and ALPHAREF = 128, a pixel with alpha 128 is dropped and one
// with alpha 129 is kept.
constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
                D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7,
                D3DCMP_ALWAYS = 8;
// Blend factors for D3DRS_SRCBLEND and DESTBLEND. BOTHSRCALPHA and BOTHINVSRCALPHA set both
// factors at once when given as the source. BLENDFACTOR and INVBLENDFACTOR take
// D3DRS_BLENDFACTOR's colour.
constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3,
                D3DBLEND_INVSRCCOLOR = 4, D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6,
                D3DBLEND_DESTALPHA = 7, D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9,
                D3DBLEND_INVDESTCOLOR = 10, D3DBLEND_SRCALPHASAT = 11,
                D3DBLEND_BOTHSRCALPHA = 12, D3DBLEND_BOTHINVSRCALPHA = 13,
                D3DBLEND_BLENDFACTOR = 14, D3DBLEND_INVBLENDFACTOR = 15;
// Values for D3DRS_BLENDOP, which combines the weighted source and destination: SUBTRACT gives
// source minus destination, and REVSUBTRACT gives destination minus source.
constexpr DWORD D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3,
                D3DBLENDOP_MIN = 4, D3DBLENDOP_MAX = 5;
// Stencil operations: INCRSAT and DECRSAT clamp at the ends of the stencil range, while INCR and
// DECR wrap. With 8 stencil bits, INCR turns 255 into 0 and INCRSAT leaves it at 255.
constexpr DWORD D3DSTENCILOP_KEEP = 1, D3DSTENCILOP_ZERO = 2, D3DSTENCILOP_REPLACE = 3,
                D3DSTENCILOP_INCRSAT = 4, D3DSTENCILOP_DECRSAT = 5, D3DSTENCILOP_INVERT = 6,
                D3DSTENCILOP_INCR = 7, D3DSTENCILOP_DECR = 8;
// Fog modes for FOGTABLEMODE and FOGVERTEXMODE. LINEAR uses FOGSTART and FOGEND; EXP and EXP2 use
// FOGDENSITY.
constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;
// Colour sources for the four *MATERIALSOURCE states: MATERIAL takes the colour from SetMaterial,
// COLOR1 from the vertex diffuse colour and COLOR2 from its specular colour.
constexpr DWORD D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2;
// Values for D3DRS_VERTEXBLEND give the number of blend weights per vertex. n weights blend n + 1
// world matrices, so 2WEIGHTS uses D3DTS_WORLDMATRIX(0) to (2).
constexpr DWORD D3DVBF_DISABLE = 0, D3DVBF_1WEIGHTS = 1, D3DVBF_2WEIGHTS = 2,
                D3DVBF_3WEIGHTS = 3;
// D3DRS_COLORWRITEENABLE is a mask of these bits; 0xF writes all four channels and 0 writes none.
constexpr DWORD D3DCOLORWRITEENABLE_RED = 1, D3DCOLORWRITEENABLE_GREEN = 2,
                D3DCOLORWRITEENABLE_BLUE = 4, D3DCOLORWRITEENABLE_ALPHA = 8;
// Bit i of D3DRS_CLIPPLANEENABLE turns on the plane given to SetClipPlane(i, ...); only plane 0's
// bit is named here.
constexpr DWORD D3DCLIPPLANE0 = 1;

// Texture-stage states.
using D3DTEXTURESTAGESTATETYPE = DWORD;
// Per-stage states for SetTextureStageState. The stage is a separate argument, and the type stays
// below D3DTSS_COUNT.
constexpr DWORD D3DTSS_COLOROP = 1;
constexpr DWORD D3DTSS_COLORARG1 = 2;
constexpr DWORD D3DTSS_COLORARG2 = 3;
constexpr DWORD D3DTSS_ALPHAOP = 4;
constexpr DWORD D3DTSS_ALPHAARG1 = 5;
constexpr DWORD D3DTSS_ALPHAARG2 = 6;
constexpr DWORD D3DTSS_TEXCOORDINDEX = 11;
constexpr DWORD D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr DWORD D3DTSS_COLORARG0 = 26;
constexpr DWORD D3DTSS_ALPHAARG0 = 27;
constexpr DWORD D3DTSS_RESULTARG = 28;
constexpr DWORD D3DTSS_CONSTANT = 32;
// One past D3DTSS_CONSTANT, the highest type declared, so a per-stage array of this size has a
// slot for each declared type.
constexpr DWORD D3DTSS_COUNT = 33;

// Operations for D3DTSS_COLOROP and ALPHAOP, applied to the stage's ARG1 and ARG2, plus ARG0 for
// MULTIPLYADD and LERP. DISABLE as a stage's COLOROP ends the stage cascade there.
constexpr DWORD D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3,
                D3DTOP_MODULATE = 4, D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6,
                D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8, D3DTOP_ADDSIGNED2X = 9,
                D3DTOP_SUBTRACT = 10, D3DTOP_ADDSMOOTH = 11,
                D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13,
                D3DTOP_BLENDFACTORALPHA = 14, D3DTOP_BLENDTEXTUREALPHAPM = 15,
                D3DTOP_BLENDCURRENTALPHA = 16, D3DTOP_PREMODULATE = 17,
                D3DTOP_MODULATEALPHA_ADDCOLOR = 18, D3DTOP_MODULATECOLOR_ADDALPHA = 19,
                D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
                D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21, D3DTOP_BUMPENVMAP = 22,
                D3DTOP_BUMPENVMAPLUMINANCE = 23, D3DTOP_DOTPRODUCT3 = 24,
                D3DTOP_MULTIPLYADD = 25, D3DTOP_LERP = 26;
// In an argument code, the low four bits (D3DTA_SELECTMASK) pick the source, and COMPLEMENT and
// ALPHAREPLICATE are ORed on top. For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12, and its
// low bits, 2, still select the texture.
constexpr DWORD D3DTA_SELECTMASK = 0xF, D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1,
                D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4, D3DTA_TEMP = 5,
                D3DTA_CONSTANT = 6, D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
// D3DTSS_TEXCOORDINDEX keeps the coordinate set in its low bits and one of these generation modes
// above them. For example, 1 | CAMERASPACENORMAL is 0x10001, while plain 1 (PASSTHRU) reads set 1
// as stored.
constexpr DWORD D3DTSS_TCI_PASSTHRU = 0, D3DTSS_TCI_CAMERASPACENORMAL = 0x10000,
                D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000,
                D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
                D3DTSS_TCI_SPHEREMAP = 0x40000;
// D3DTSS_TEXTURETRANSFORMFLAGS gives how many transformed coordinates the stage uses, with
// PROJECTED ORed on to divide by the last of them. For example, COUNT3 | PROJECTED is 259.
constexpr DWORD D3DTTFF_DISABLE = 0, D3DTTFF_COUNT1 = 1, D3DTTFF_COUNT2 = 2,
                D3DTTFF_COUNT3 = 3, D3DTTFF_COUNT4 = 4, D3DTTFF_PROJECTED = 256;

// Sampler states.
using D3DSAMPLERSTATETYPE = DWORD;
// Sampler states for SetSamplerState; D3DSAMP_COUNT, above the highest declared state, sizes a
// per-sampler table.
constexpr DWORD D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3,
                D3DSAMP_BORDERCOLOR = 4, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6,
                D3DSAMP_MIPFILTER = 7, D3DSAMP_MIPMAPLODBIAS = 8, D3DSAMP_MAXMIPLEVEL = 9,
                D3DSAMP_MAXANISOTROPY = 10, D3DSAMP_COUNT = 14;
// Addressing modes for ADDRESSU, ADDRESSV and ADDRESSW; BORDER takes its colour from
// D3DSAMP_BORDERCOLOR.
constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3,
                D3DTADDRESS_BORDER = 4, D3DTADDRESS_MIRRORONCE = 5;

// Transforms.
using D3DTRANSFORMSTATETYPE = DWORD;
// Transform slots: VIEW, PROJECTION, one texture matrix per stage from 16 to 23 (D3DTS_TEXTURE0 +
// stage), and the world matrices from 256 up.
constexpr DWORD D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_TEXTURE0 = 16,
                D3DTS_TEXTURE7 = 23, D3DTS_WORLD = 256;
// World matrix n sits at slot 256 + n, so D3DTS_WORLD equals D3DTS_WORLDMATRIX(0) and index 3
// gives 259. With the limit below, the highest slot is 511.
constexpr DWORD D3DTS_WORLDMATRIX(DWORD index) { return index + 256; }
constexpr DWORD D3DTS_WORLD_MAX_INDEX = 255;  // the highest palette index a byte can name

// Vertex formats.
constexpr DWORD D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_XYZB1 = 0x6, D3DFVF_XYZB2 = 0x8,
                D3DFVF_XYZB3 = 0xA, D3DFVF_XYZB4 = 0xC, D3DFVF_XYZB5 = 0xE,
                D3DFVF_XYZW = 0x4002, D3DFVF_POSITION_MASK = 0x400E, D3DFVF_NORMAL = 0x10,
                D3DFVF_PSIZE = 0x20, D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80,
                D3DFVF_TEXCOUNT_MASK = 0xF00, D3DFVF_TEXCOUNT_SHIFT = 8,
                D3DFVF_LASTBETA_UBYTE4 = 0x1000, D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Puts the number of texture-coordinate sets into bits 8 to 11, so D3DFVF_TEX(2) is 0x200; (fvf &
// D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT reads the count back.
constexpr DWORD D3DFVF_TEX(DWORD n) { return n << 8; }
// Two-bit size codes for one coordinate set. The two-component code is 0, so a set with no size
// bits counts as two floats.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3, D3DFVF_TEXTUREFORMAT2 = 0,
                D3DFVF_TEXTUREFORMAT3 = 1, D3DFVF_TEXTUREFORMAT4 = 2;
// Set i's size code sits at bits 16 + 2i. For example, TEXCOORDSIZE3(1) is 1 << 18 = 0x40000 and
// TEXCOORDSIZE1(0) is 3 << 16 = 0x30000; (fvf >> (16 + 2 * i)) & 3 reads the code back.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD i) { return D3DFVF_TEXTUREFORMAT1 << (i * 2 + 16); }
// Always 0, because two components is the default code; the unnamed parameter keeps the same call
// form as the other three.
constexpr DWORD D3DFVF_TEXCOORDSIZE2(DWORD) { return 0; }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD i) { return D3DFVF_TEXTUREFORMAT3 << (i * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD i) { return D3DFVF_TEXTUREFORMAT4 << (i * 2 + 16); }

// Values for D3DLIGHT9::Type. A directional light uses Direction, a point light uses Position,
// Range and the attenuations, and a spot light uses all of these plus Theta, Phi and Falloff.
constexpr DWORD D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3;

// Capability bits the engine tests.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
// Tested in D3DCAPS9::Caps2, while D3DDEVCAPS_HWTRANSFORMANDLIGHT is tested in DevCaps.
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
// Tested in D3DCAPS9::StencilCaps before the D3DRS_TWOSIDEDSTENCILMODE path is used.
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x100;

// ---- Records -------------------------------------------------------------
struct D3DCOLORVALUE {
  // Float channels with 1.0 as full intensity, unlike the packed 8-bit channels of D3DCOLOR.
  float r, g, b, a;
};
struct D3DMATRIX {
  // Because points are row vectors multiplied on the left, transforms chain left to right: world *
  // view * projection.
  float m[4][4];  // row-vector convention: translation in m[3][0..2]
};
struct D3DRECT {
  // The rectangles Clear takes, in pixels; x2 and y2 are the right and bottom edges.
  LONG x1, y1, x2, y2;
};
struct D3DVIEWPORT9 {
  // The area of the render target drawn into, in pixels. Depth is mapped into MinZ to MaxZ,
  // normally 0 to 1.
  DWORD X, Y, Width, Height;
  float MinZ, MaxZ;
};
struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  // Power is the specular exponent; a higher value gives a smaller, sharper highlight.
  float Power;
};
struct D3DLIGHT9 {
  DWORD Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  // A point or spot light at distance d is scaled by 1 / (Attenuation0 + Attenuation1 * d +
  // Attenuation2 * d * d), so 1, 0, 0 gives no falloff. Theta and Phi are the inner and outer cone
  // angles in radians.
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DDISPLAYMODE {
  // One mode from EnumAdapterModes, or the current mode from GetAdapterDisplayMode.
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};
struct D3DADAPTER_IDENTIFIER9 {
  // Fixed-size text fields filled by GetAdapterIdentifier; each string must fit its array with its
  // terminating NUL.
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  LONGLONG DriverVersion;
  DWORD VendorId, DeviceId, SubSysId, Revision;
  GUID DeviceIdentifier;
  DWORD WHQLLevel;
};
// Filled in by the caller for CreateDevice and Reset. The format fields take D3DFMT_ values,
// SwapEffect a D3DSWAPEFFECT_ value and PresentationInterval a D3DPRESENT_INTERVAL_ value.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth, BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  // Nonzero for windowed presentation; FullScreen_RefreshRateInHz is then 0.
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};
// The capabilities GetDeviceCaps reports. The engine tests bits such as D3DCAPS2_DYNAMICTEXTURES
// in Caps2 and D3DSTENCILCAPS_TWOSIDED in StencilCaps.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
  DWORD PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps;
  DWORD ShadeCaps, TextureCaps, TextureFilterCaps, CubeTextureFilterCaps;
  DWORD VolumeTextureFilterCaps, TextureAddressCaps, VolumeTextureAddressCaps;
  DWORD LineCaps, MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent;
  DWORD MaxTextureRepeat, MaxTextureAspectRatio, MaxAnisotropy;
  float MaxVertexW;
  DWORD StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures, VertexProcessingCaps, MaxActiveLights;
  DWORD MaxUserClipPlanes, MaxVertexBlendMatrices, MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
  DWORD VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
  DWORD NumSimultaneousRTs;
};
// Describes one surface or one texture level; Type tells which kind of resource it came from.
struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width, Height;
};
struct D3DVOLUME_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Width, Height, Depth;
};
struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  // Size is in bytes. For a vertex buffer, FVF holds the D3DFVF_ bits it was created with.
  UINT Size;
  DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};
struct D3DLOCKED_RECT {
  // Pitch is the byte distance between rows, so row y starts at (char*)pBits + y * Pitch. It can
  // be larger than the width times the pixel size, so rows must be stepped by Pitch.
  INT Pitch;
  void* pBits;
};
struct D3DBOX {
  UINT Left, Top, Right, Bottom, Front, Back;
};
struct D3DLOCKED_BOX {
  // Texel (x, y, z) starts at pBits + z * SlicePitch + y * RowPitch + x * bytes per texel, with
  // both pitches in bytes.
  INT RowPitch, SlicePitch;
  void* pBits;
};
struct D3DRASTER_STATUS {
  // Filled by GetRasterStatus; ScanLine is the display row being scanned out when not in the
  // vertical blank.
  BOOL InVBlank;
  UINT ScanLine;
};
struct D3DGAMMARAMP {
  // 256 entries per channel, indexed by input level 0 to 255, with outputs from 0 to 65535. An
  // identity ramp has entry i equal to i * 257, so entry 255 is 65535.
  WORD red[256], green[256], blue[256];
};

// ---- Objects ----------------------------------------------------------------
class IDirect3DDevice9;

// Base of the surfaces, textures and buffers below: GetDevice answers the device that made the
// resource and GetType its D3DRTYPE_ value.
class IDirect3DResource9 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Read or write pixels through the D3DLOCKED_RECT only between LockRect and the matching
  // UnlockRect.
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
  // A GDI device context over the surface's CPU copy (see SetSurfaceDcProvider).
  virtual HRESULT GetDC(HDC* dc) = 0;
  // Takes back the DC that GetDC handed out. The surface's CPU copy is drawn through a DC only
  // between the two calls.
  virtual HRESULT ReleaseDC(HDC dc) = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
 public:
  // The number of mip levels, from level 0 (the largest) to GetLevelCount() - 1.
  virtual DWORD GetLevelCount() = 0;
};

// Each level is its own surface: GetSurfaceLevel hands it out as an IDirect3DSurface9, and
// LockRect(level, ...) locks it in place. A 256x64 texture with a full chain has 9 levels, down to
// 1x1.
class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                           DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

// Each level of a 3D texture is locked as a box of depth slices through LockBox.
class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
  virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                          DWORD flags) = 0;
  virtual HRESULT UnlockBox(UINT level) = 0;
};

// Six faces, each with its own chain of levels; a face and a level together name one surface.
class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                    IDirect3DSurface9** surface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                           const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
 public:
  // Hands back a pointer to size bytes starting at offset; writes through it belong between Lock
  // and Unlock.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
 public:
  // Locked like the vertex buffer; the Format in its description is D3DFMT_INDEX16 or
  // D3DFMT_INDEX32.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Nothing creates shaders; the engine only ever unbinds them.
class IDirect3DVertexShader9 : public IUnknown {};
class IDirect3DPixelShader9 : public IUnknown {};

class IDirect3D9;

// Resources come from the Create methods and state from the Set methods. Drawing happens between
// BeginScene and EndScene, and Present shows the result.
class IDirect3DDevice9 : public IUnknown {
 public:
  // Polls for the lost state; the answers while lost are given at d3d9::MakeDeviceLost.
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  // Applies new presentation parameters and is also the way out of the lost state.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  // source and dest can choose parts of the back buffer and the window; override_window picks a
  // window other than hDeviceWindow.
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                          const void* dirty_region) = 0;
  virtual HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** surface) = 0;
  virtual HRESULT GetRasterStatus(UINT swap_chain, D3DRASTER_STATUS* status) = 0;
  // flags takes D3DSGR_NO_CALIBRATION or D3DSGR_CALIBRATE.
  virtual void SetGammaRamp(UINT swap_chain, DWORD flags, const D3DGAMMARAMP* ramp) = 0;
  virtual void GetGammaRamp(UINT swap_chain, D3DGAMMARAMP* ramp) = 0;

  // A levels value of 0 asks for the full chain down to 1x1. usage ORs D3DUSAGE_ bits, and the
  // texture comes back through the out pointer.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                HANDLE* shared) = 0;
  virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                      DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                    HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
  // A plain depth buffer passes D3DMULTISAMPLE_NONE and a quality of 0.
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multisample, DWORD quality,
                                            BOOL discard, IDirect3DSurface9** surface,
                                            HANDLE* shared) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DPOOL pool, IDirect3DSurface9** surface,
                                              HANDLE* shared) = 0;
  // Copies from one surface to another, scaling source_rect onto dest_rect with the given D3DTEXF_
  // filter.
  virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect,
                              IDirect3DSurface9* dest, const RECT* dest_rect,
                              D3DTEXTUREFILTERTYPE filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
  // Copies a render target into a surface the CPU can lock, such as a D3DPOOL_SYSTEMMEM plain
  // surface of the same size and format.
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* render_target,
                                      IDirect3DSurface9* dest) = 0;
  // index picks one of the NumSimultaneousRTs render targets; 0 is the main one.
  virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // count rectangles from rects limit the clear, and 0 with null clears the whole viewport. color
  // is 0xAARRGGBB and z is a depth from 0 to 1.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                        float z, DWORD stencil) = 0;
  // state is D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0 + stage, or D3DTS_WORLDMATRIX(n).
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  // SetLight stores a light under an index and LightEnable switches that index on, so a light
  // needs both calls. D3DRS_LIGHTING turns lighting on as a whole.
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  // plane holds four floats a, b, c, d; the plane takes effect once its bit in
  // D3DRS_CLIPPLANEENABLE is set.
  virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  // Stages count from 0; passing null unbinds the stage's texture.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                       DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
  // A palette has 256 entries; D3DFMT_P8 and A8P8 textures read the one that
  // SetCurrentTexturePalette selects.
  virtual HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) = 0;
  virtual HRESULT GetPaletteEntries(UINT palette, PALETTEENTRY* entries) = 0;
  virtual HRESULT SetCurrentTexturePalette(UINT palette) = 0;
  virtual HRESULT GetCurrentTexturePalette(UINT* palette) = 0;
  virtual HRESULT SetSoftwareVertexProcessing(BOOL software) = 0;
  virtual BOOL GetSoftwareVertexProcessing() = 0;
  // start_vertex is the first vertex read from the stream; primitive_count follows the rule given
  // at the D3DPT_ values.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex,
                                UINT primitive_count) = 0;
  // Each index read from start_index onward has base_vertex added before it picks a vertex, so
  // base_vertex 100 and index 5 read vertex 105. min_index and num_vertices bound the range the
  // indices reach.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex,
                                       UINT min_index, UINT num_vertices, UINT start_index,
                                       UINT primitive_count) = 0;
  // The engine only ever passes null here, as noted at the shader classes.
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  // fvf ORs D3DFVF_ bits; for example, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX(1) is 0x142, and
  // each vertex holds the named fields in bit order.
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  // offset and stride are in bytes, so vertex n of the stream starts offset + n * stride bytes
  // into the buffer.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                  UINT stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
};

// The entry object from Direct3DCreate9; it answers adapter and mode queries and makes the device.
class IDirect3D9 : public IUnknown {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                       D3DADAPTER_IDENTIFIER9* identifier) = 0;
  // The modes for a format are numbered from 0 to this count - 1, the range over which
  // EnumAdapterModes is called.
  virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
  virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                   D3DDISPLAYMODE* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                  D3DFORMAT back_buffer_format, BOOL windowed) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
  // behaviour takes D3DCREATE_ bits, and the device draws into the window the parameters name.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window,
                               DWORD behaviour, D3DPRESENT_PARAMETERS* params,
                               IDirect3DDevice9** device) = 0;
};

// Null unless the version is D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

// ---- The effect framework's interface (nothing creates one) ---------------
using D3DXHANDLE = const char*;
struct D3DXVECTOR4 {
  float x, y, z, w;
};
using D3DXMATRIX = D3DMATRIX;
struct D3DXPARAMETER_DESC {
  const char* Name;
  const char* Semantic;
  DWORD Class, Type, Rows, Columns, Elements, Annotations, StructMembers, Flags, Bytes;
};
// Used in this order: SetTechnique, then Begin, which reports the pass count. Each pass runs
// BeginPass, CommitChanges after any parameter changes inside the pass, and EndPass. End closes
// the sequence.
class ID3DXEffect : public IUnknown {
 public:
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) = 0;
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixPointerArray(D3DXHANDLE parameter, const D3DXMATRIX** matrices,
                                        UINT count) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  // OnLostDevice comes before a device Reset and OnResetDevice after it.
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

// ---- Harness services of our layer (not part of Direct3D) ----------------
namespace d3d9 {
// Puts a device of ours in the lost state, as a deactivation in full screen
// would: TestCooperativeLevel then answers D3DERR_DEVICENOTRESET and Present
// D3DERR_DEVICELOST until Reset succeeds. False for a device not of ours.
bool MakeDeviceLost(IDirect3DDevice9* device);
// Reserves `bytes` for the CPU copies of large surfaces and textures made
// from now on, faulted in ahead on a thread of its own (start-up's copies
// then find their pages mapped); copies beyond it get pages of their own.
void ReserveLargeCopies(size_t bytes);
// Has the allocator keep the memory given back to it, and serve blocks up
// to 32 MiB from its heap rather than from maps of their own: the GL driver
// takes and frees its vertex storage on every draw, and pages the heap gave
// back to the system fault in afresh at the next draw (dear on a virtual
// machine). The allocator's own thresholds move with the largest block
// freed so far, so without this a frame's cost would depend on what the
// process freed before. The program calls it first; the layer's benchmark
// too.
void KeepFreedHeap();
// How many fixed-function programs the device has generated and linked.
int ProgramBuildCount(IDirect3DDevice9* device);
// The last presented picture, top row first, 0xAARRGGBB words; false when
// nothing was presented yet.
bool ReadPresentedFrame(IDirect3DDevice9* device, UINT* width, UINT* height,
                        uint32_t* pixels, size_t capacity);
// The same for the device that presents into a window (for window device
// contexts); false when no device of ours presents there.
bool ReadWindowFrame(HWND window, UINT* width, UINT* height, uint32_t* pixels,
                     size_t capacity);

// platform/gdi installs this so that surfaces can hand out device contexts
// over their CPU copies (X8R8G8B8, A8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5).
// Create gets the locked pixels; Release ends the DC (its changes are then
// uploaded with the surface). Answers the provider it replaces, to be put
// back by whoever replaced it for a while.
struct SurfaceDcProvider {
  // Gets the locked pixels of a surface in one of the listed formats, with its row pitch in bytes
  // and its size, and answers the DC drawn through.
  HDC (*create)(void* bits, INT pitch, UINT width, UINT height, D3DFORMAT format);
  // Called with the DC that create answered, once drawing through it is done.
  void (*release)(HDC dc);
};
// Answers the provider that was in place, so a caller who swaps one in for a while can pass the
// answer back to restore it.
SurfaceDcProvider SetSurfaceDcProvider(const SurfaceDcProvider* provider);
}  // namespace d3d9
