// The textures that a database's materials name: TGA files read into
// surfaces of the formats that the database's owner chose, or a
// checkerboard placeholder when the file is missing or unreadable.
#pragma once

#include <memory>
#include <string>

#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"
#include "engine/scene3d/loader.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/records.h"

// The three formats textures are made in: plain pictures, pictures with
// alpha, and colour-keyed pictures (file names beginning with "_" or "&").
struct CTextureFormats {
    CPixelFormat plain = CPixelFormat::X8R8G8B8;
    CPixelFormat alpha = CPixelFormat::A8R8G8B8;
    CPixelFormat keyed = CPixelFormat::A1R5G5B5;
};

// One setting for the whole program; every database build replaces it.
void SetTgaTextureFormats(const CTextureFormats& formats);
const CTextureFormats& GetTgaTextureFormats();

// Materials point at it through its name and device texture (none until the
// picture is uploaded to the device).
struct CNamedTexture : CMaterialTexture {
    std::unique_ptr<CMemorySurface> surface;

    // Names the texture after the material's texture file and loads it.
    static bool LoadFromMaterial(const CMaterialRecord& material, CNamedTexture& texture, CLoader* loader);
};

// Loads the named TGA file into the texture's surface: true when the file was
// read; false when the 32 x 32 placeholder was made (with a "Missing : " line
// on the trace stream).
bool LoadTgaTexture(const std::string& name, CNamedTexture& texture, CLoader* loader);

// Size and cell of the placeholder's checkerboard.
inline constexpr int32_t kPlaceholderSize = 32;
inline constexpr int32_t kPlaceholderCell = 2;
