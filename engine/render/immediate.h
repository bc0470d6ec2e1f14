// Drawing. Retained drawing puts vertex and index buffers, a primitive kind
// and a count on the geometry kind of the render state and calls
// DrawPrimitives. Immediate mode builds primitives vertex by vertex between
// Begin and End into a small dynamic vertex buffer that is drawn whenever it
// fills and at End. Every draw sends the changed render state first, then
// draws with the fixed-function pipeline or runs the passes of the current
// effect.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/render_state.h"
#include "engine/render/resources.h"

class CVertexBuffer;
class CIndexBuffer;
class CEffect;

// Primitive kinds.
enum : int32_t {
  kPrimitivePoints = 1,
  kPrimitiveLines = 2,
  kPrimitiveLineStrip = 3,
  kPrimitiveLineLoop = 4,
  kPrimitiveTriangles = 5,
  kPrimitiveTriangleStrip = 6,
  kPrimitiveTriangleFan = 7,
};

// ---- Geometry setters (copy-on-write) --------------------------------------------
void SetStreamSource(int32_t stream, CVertexBuffer* buffer);
void SetIndices(CIndexBuffer* buffer, uint32_t startIndex);
void SetPrimitive(int32_t kind, uint32_t count);
void SetClipPlane(bool enabled, float a, float b, float c, float d);
void SetVertexShaderMode(int32_t mode);
void SetPixelShaderMode(int32_t mode);
void SetEffect(CEffect* effect);

// ---- Immediate mode ------------------------------------------------------------------
// The buffer Begin fills; null goes back to the display's default one.
void SetImmediateVertexBuffer(CVertexBuffer* buffer);
// The display's own buffer (not owned here).
void SetDefaultImmediateVertexBuffer(CVertexBuffer* buffer);
CVertexBuffer* GetImmediateVertexBuffer();

void Begin(int32_t kind);
void Normal(float x, float y, float z);
void Color(const CColor32& color);
void SetSpecularColor(const CColor32& color);
void TexCoord1(int32_t set, float u);
void TexCoord(int32_t set, float u, float v);
void TexCoord3(int32_t set, float u, float v, float w);
void BlendWeight(int32_t slot, float weight, uint8_t matrixIndex);
void Vertex2(float x, float y);
void Vertex(float x, float y, float z);
void Vertex4(float x, float y, float z, float w);
void End();
// The vertex the next emit writes.
const CVertexRecord& GetCurrentVertex();

// ---- Drawing --------------------------------------------------------------------------
void DrawPrimitives();
// The number of primitives a count of vertices (or indices) makes.
uint32_t PrimitiveCount(int32_t kind, uint32_t count);
