// The texture part of the render state: which texture each of the sixteen
// samplers reads, how it is filtered and addressed, and how each of the eight
// fixed-function stages combines its texture with the colour of the stage
// before it, with generated coordinates for sphere maps, projections and
// reflections. The values live on the stacks of the render state and follow
// its copy-on-write rule; ApplyRenderState sends them after the matrices.
#pragma once

#include <cstdint>

#include "engine/render/render_state.h"

class CTexture;

// Binding setters (sampler 0..15; engine indices).
void SetTexture(int32_t sampler, CTexture* texture);
void SetTextureFilter(int32_t sampler, int32_t minification, int32_t magnification, int32_t mip);
void SetTextureAddress(int32_t sampler, int32_t u, int32_t v, int32_t w);
// Three further values of a binding: stored, never sent.
void SetTextureParams(int32_t sampler, uint32_t a, uint32_t b, uint32_t c);

// Stage setters (stage 0..7).
void SetTexCoordIndex(int32_t stage, int32_t index);
void SetTextureTransformFlags(int32_t stage, int32_t flags);
// The explicit combine; the preset becomes 0.
void SetTextureCombine(int32_t stage, int32_t colorArg1, int32_t colorOp, int32_t colorArg2, int32_t alphaArg1,
                       int32_t alphaOp, int32_t alphaArg2);
void SetTextureCombinePreset(int32_t stage, int32_t preset);
void SetTexCoordGen(int32_t stage, int32_t mode);

// Engine index -> Direct3D value, for the tables of this module.
DWORD TextureAddressToD3D(int32_t index);
DWORD TextureFilterToD3D(int32_t index);
DWORD TextureArgumentToD3D(int32_t index);
DWORD TextureOperationToD3D(int32_t index);
// The transform-flags word of a stage as the device takes it.
DWORD TextureTransformFlagsToD3D(int32_t flags);
