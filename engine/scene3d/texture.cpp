/*
 * Loads the TGA pictures that materials name into memory surfaces, in pixel formats taken from one
 * program-wide setting held in a function-local static. LoadTgaTexture checks that the name's file
 * part ends in ".tga", opens the file through the loader when one is given and through the file
 * system otherwise, and hands the stream to ReadPicture. ReadPicture peeks at the header, rewinds,
 * and picks the format from the header and from the file name's first character. Any failure along
 * the way ends in MakePlaceholder, which writes a trace line, gives the texture a checkerboard
 * surface and returns false.
 */
#include "engine/scene3d/texture.h"

#include <fstream>

#include "engine/math3d/trace.h"
#include "engine/render/convert.h"
#include "engine/render/draw.h"
#include "engine/render/tga.h"
#include "platform/win32/path.h"

namespace {

CTextureFormats& Formats() {
    // Built with CTextureFormats' defaults on first use; SetTgaTextureFormats overwrites this same
    // object, so it affects only pictures read afterwards.
    static CTextureFormats formats;
    return formats;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The file part of a path given with either separator.
std::string FilePart(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    // For example, "maps\\walls/Stone.tga" gives "Stone.tga", and a name that ends in a separator
    // gives an empty string.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool MakePlaceholder(const std::string& name, CNamedTexture& texture) {
    TraceStream << "Missing : " << name << '\n';
    texture.surface = std::make_unique<CMemorySurface>(kPlaceholderSize, kPlaceholderSize, Formats().plain);
    DrawCheckerboard(*texture.surface, kPlaceholderCell);
    // Returning false lets callers pass this result straight back as "not read" while the texture
    // still holds a usable surface.
    return false;
}

// Reads the picture from an open stream into the texture's surface.
bool ReadPicture(std::istream& in, const std::string& file, CNamedTexture& texture) {
    // Reading the header moves the stream, so the start is remembered for LoadTga, which reads the
    // header again. A position of -1 means the stream cannot seek back, so the picture cannot be
    // read.
    const std::istream::pos_type start = in.tellg();
    TgaHeader header;
    if (start == std::istream::pos_type(-1) || !ReadTgaHeader(in, header)) return false;
    // Clears any flag the header read left set, so the seek back is not refused.
    in.clear();
    if (!in.seekg(start)) return false;
    const CPixelFormat source = TgaSourceFormat(header);
    const CTextureFormats& formats = Formats();
    auto surface = std::make_unique<CMemorySurface>();
    if (header.IsColorMapped()) {
        // Colour-mapped pictures always go to the plain format, whatever their name or alpha.
        if (!LoadTga(in, *surface, formats.plain)) return false;
    } else if (!file.empty() && (file[0] == '_' || file[0] == '&')) {
        // Black source pixels stay transparent: they are not copied.
        CMemorySurface stored;
        // The picture is read in its own format first, so that the colour-key conversion sees the
        // file's pixels, with 0 given as the key.
        if (!LoadTga(in, stored, source)) return false;
        surface->Create(stored.width, stored.height, formats.keyed);
        // A surface that Create left without data counts as unreadable.
        if (surface->data == nullptr) return false;
        ConvertSurfaceColorKey(*surface, stored, 0);
    } else {
        if (!LoadTga(in, *surface, source.Has(PF_ALPHA) ? formats.alpha : formats.plain)) return false;
    }
    // The texture's surface is replaced only on success; on failure the caller puts the
    // placeholder in.
    texture.surface = std::move(surface);
    return true;
}

}  // namespace

void SetTgaTextureFormats(const CTextureFormats& formats) { Formats() = formats; }
const CTextureFormats& GetTgaTextureFormats() { return Formats(); }

bool LoadTgaTexture(const std::string& name, CNamedTexture& texture, CLoader* loader) {
    const std::string file = FilePart(name);
    const size_t dot = file.rfind('.');
    // The dot is searched for in the file part only. "Stone.TGA" passes; "Stone.tga.bak"
    // (extension ".bak") and "dir.v2\\stone" (no dot in "stone") get the placeholder.
    if (name.empty() || dot == std::string::npos || Lower(file.substr(dot)) != ".tga")
        return MakePlaceholder(name, texture);

    bool read = false;
    if (loader != nullptr) {
        std::istream* in = loader->Open(name.c_str(), kLoaderOpenMode);
        if (in == nullptr) return MakePlaceholder(name, texture);
        read = ReadPicture(*in, file, texture);
        // The stream came from the loader, so it goes back to the loader rather than being deleted
        // here.
        loader->Close(in);
    } else {
        std::ifstream in(win32::ResolvePath(name.c_str()), std::ios::in | std::ios::binary);
        if (!in.is_open()) return MakePlaceholder(name, texture);
        read = ReadPicture(in, file, texture);
    }
    // A file that is there but cannot be read as a picture gets the
    // placeholder too, so that a material never draws with no surface.
    return read ? true : MakePlaceholder(name, texture);
}

bool CNamedTexture::LoadFromMaterial(const CMaterialRecord& material, CNamedTexture& texture, CLoader* loader) {
    // The name is set before loading, so a placeholder texture still carries the material's
    // texture name.
    texture.name = material.textureName;
    return LoadTgaTexture(texture.name, texture, loader);
}
