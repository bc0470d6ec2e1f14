// Names and descriptions of result codes, for the engine's exception texts.
#include "platform/d3d9/d3d9.h"

namespace {
struct ErrorText {
  HRESULT code;
  const char* name;
  const char* description;
};

constexpr ErrorText kErrors[] = {
    {D3D_OK, "S_OK", "The call succeeded."},
    {S_FALSE, "S_FALSE", "The call succeeded with nothing to do."},
    {E_FAIL, "E_FAIL", "An unspecified failure occurred."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The object does not offer the requested interface."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the call."},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access was denied."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT",
     "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a colour blending operation."},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG",
     "The device does not support a colour argument."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support an alpha blending operation."},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG",
     "The device does not support an alpha argument."},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS",
     "The application asks for more texture operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER",
     "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE",
     "The device does not support the texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE",
     "The current render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER",
     "The device does not support the texture filter."},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE",
     "The current textures cannot be used together with the current palette."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR",
     "The graphics driver met an internal error."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data than the buffer can hold."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST",
     "The device is lost and cannot be reset yet; rendering is not possible."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET",
     "The device is lost but can be reset now."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE",
     "The device does not support the queried technique."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY",
     "Not enough display memory to complete the call."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL",
     "The method call is invalid: a parameter may have an invalid value."},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL",
     "The driver refused the call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING",
     "The device was still drawing from the resource."},
};

const ErrorText* Find(HRESULT hr) {
  for (const ErrorText& e : kErrors)
    if (e.code == hr) return &e;
  return nullptr;
}
}  // namespace

const char* DXGetErrorString9A(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->name : "Unknown";
}

const char* DXGetErrorDescription9A(HRESULT hr) {
  const ErrorText* e = Find(hr);
  return e ? e->description : "An unknown error occurred.";
}
