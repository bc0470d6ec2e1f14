// The Direct3D layer's one exception type, and the maps between Direct3D
// surface formats and the engine's pixel-format ids.
#pragma once

#include <cstdint>

#include "engine/base/exception.h"
#include "engine/render/pixel_format.h"
#include "platform/d3d9/d3d9.h"

namespace Halvane {

// A failed device call: the message names the Direct3D error and the
// operation; the result code travels with it.
class CDirectXException : public CException {
 public:
  CDirectXException(const char* message, HRESULT result) : CException(message), m_result(result) {}
  HRESULT GetResult() const { return m_result; }

 private:
  HRESULT m_result;
};

}  // namespace Halvane

// Formats "Direct X (name) : description, context" and throws.
[[noreturn]] void ThrowDirectXException(const char* context, HRESULT result);

// 0 (the unknown id) for a format the engine has no row for.
int32_t PixelFormatFromD3DFormat(D3DFORMAT format);
// D3DFMT_UNKNOWN for an id without a Direct3D format.
D3DFORMAT D3DFormatFromPixelFormat(int32_t id);
inline D3DFORMAT D3DFormatFromPixelFormat(CPixelFormat format) { return D3DFormatFromPixelFormat(format.GetId()); }
