#include "engine/render/dx_error.h"

#include <cstdio>

namespace {

struct FormatPair {
  D3DFORMAT d3d;
  const char* name;
};

// Direct3D to engine, in table order. Where two Direct3D formats share an id
// the first listed is the one the reverse map gives.
constexpr FormatPair kFormats[] = {
    {D3DFMT_R8G8B8, "r8g8b8"},       {D3DFMT_A8R8G8B8, "a8r8g8b8"},
    {D3DFMT_X8R8G8B8, "x8r8g8b8"},   {D3DFMT_R5G6B5, "r5g6b5"},
    {D3DFMT_X1R5G5B5, "x1r5g5b5"},   {D3DFMT_A1R5G5B5, "a1r5g5b5"},
    {D3DFMT_A4R4G4B4, "a4r4g4b4"},   {D3DFMT_R3G3B2, "r3g3b2"},
    {D3DFMT_A8, "a8"},               {D3DFMT_A8R3G3B2, "a8r3g3b2"},
    {D3DFMT_X4R4G4B4, "r4g4b4"},     {D3DFMT_A8P8, "a8p8"},
    {D3DFMT_P8, "p8"},               {D3DFMT_L8, "l8"},
    {D3DFMT_A8L8, "a8l8"},           {D3DFMT_A4L4, "a4l4"},
    {D3DFMT_V8U8, "v8u8"},           {D3DFMT_L6V5U5, "l6v5u5"},
    {D3DFMT_X8L8V8U8, "x8l8v8u8"},   {D3DFMT_D16_LOCKABLE, "d16"},
    {D3DFMT_D16, "d16"},             {D3DFMT_D32F_LOCKABLE, "d32"},
    {D3DFMT_D32, "d32"},             {D3DFMT_D15S1, "d15s1"},
    {D3DFMT_D24S8, "d24s8"},         {D3DFMT_D24X8, "d24x8"},
    {D3DFMT_DXT1, "dxt1"},           {D3DFMT_DXT2, "dxt2"},
    {D3DFMT_DXT3, "dxt3"},           {D3DFMT_DXT4, "dxt4"},
    {D3DFMT_DXT5, "dxt5"},           {D3DFMT_UYVY, "uyvy"},
    {D3DFMT_YUY2, "yuy2"},
};

char s_message[1024];

}  // namespace

void ThrowDirectXException(const char* context, HRESULT result) {
  std::snprintf(s_message, sizeof(s_message), "Direct X (%s) : %s, %s\n", DXGetErrorString9A(result),
                DXGetErrorDescription9A(result), context ? context : "");
  throw Halvane::CDirectXException(s_message, result);
}

int32_t PixelFormatFromD3DFormat(D3DFORMAT format) {
  for (const FormatPair& pair : kFormats)
    if (pair.d3d == format) return CPixelFormat(pair.name).GetId();
  return CPixelFormat::Unknown;
}

D3DFORMAT D3DFormatFromPixelFormat(int32_t id) {
  if (id == CPixelFormat::Unknown) return D3DFMT_UNKNOWN;
  for (const FormatPair& pair : kFormats)
    if (CPixelFormat(pair.name).GetId() == id) return pair.d3d;
  return D3DFMT_UNKNOWN;
}
