// Material textures: TGA pictures in the owner's formats, colour-keyed names,
// and the placeholder for what cannot be read.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/math3d/trace.h"
#include "engine/render/blit.h"
#include "engine/scene3d/scene_database.h"
#include "tests/engine/scene3d/test_util.h"
#include "tools/scene3d/db_writer.h"

using namespace scene3d_test;

namespace {

// An uncompressed TGA: 24 or 32 bits per pixel true colour, top-down, or 8-bit
// colour-mapped with a 24-bit map. Pixels are 0xAARRGGBB words (indices for
// colour-mapped pictures).
std::vector<uint8_t> Tga(int bits, int width, int height, const std::vector<uint32_t>& pixels,
                         const std::vector<uint32_t>& map = {}) {
    // Any non-empty map makes the picture colour-mapped (header bytes 1 and 2 become 1 and 1, else
    // 0 and 2). The map length goes in bytes 5 and 6, and width and height keep only their low
    // byte, so both must stay below 256. Descriptor 0x20 marks a top-left origin, and 0x28 adds 8
    // alpha bits for 32-bit pictures.
    const bool mapped = !map.empty();
    std::vector<uint8_t> out = {0, static_cast<uint8_t>(mapped ? 1 : 0), static_cast<uint8_t>(mapped ? 1 : 2),
                                0, 0, static_cast<uint8_t>(map.size()), static_cast<uint8_t>(map.size() >> 8),
                                static_cast<uint8_t>(mapped ? 24 : 0), 0, 0, 0, 0,
                                static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0,
                                static_cast<uint8_t>(bits), static_cast<uint8_t>(bits == 32 ? 0x28 : 0x20)};
    // Map entries are written low byte first, so 0x00FF00 gives blue 0, green 0xFF, red 0.
    for (uint32_t entry : map) out.insert(out.end(), {uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16)});
    // True-colour pixels also go low byte first (blue, green, red, then alpha at 32 bits); a
    // mapped pixel writes only its low byte as the index.
    for (uint32_t p : pixels) {
        if (mapped) {
            out.push_back(static_cast<uint8_t>(p));
            continue;
        }
        out.insert(out.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        if (bits == 32) out.push_back(uint8_t(p >> 24));
    }
    return out;
}

// Serves the files map from memory and counts every Open by name, misses included, and every Close
// of a non-null stream; streams stay owned here, so each pointer handed out lives as long as the
// loader.
class CFilesLoader : public CLoader {
public:
    std::istream* Open(const char* name, std::ios::openmode) override {
        // Counting before the lookup lets a test see that a name was asked for even when no file
        // matches.
        ++opens[name];
        const auto found = files.find(name);
        if (found == files.end()) return nullptr;
        streams.push_back(std::make_unique<std::istringstream>(AsString(found->second)));
        return streams.back().get();
    }
    void Close(std::istream* stream) override {
        // Only real streams count, so closes tells how many opened files were given back.
        if (stream != nullptr) ++closes;
    }
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int> opens;
    int closes = 0;
    std::vector<std::unique_ptr<std::istringstream>> streams;
};

std::string g_trace;
void CaptureTrace(const char* text) { g_trace += text; }

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        // The previous callback is kept so TearDown can restore it; the formats are plain, alpha
        // and keyed in that order, as the first test's cases show.
        previous_ = SetTraceCallback(CaptureTrace);
        SetTgaTextureFormats(CTextureFormats{CPixelFormat::R5G6B5, CPixelFormat::A8R8G8B8, CPixelFormat::A1R5G5B5});
    }
    void TearDown() override {
        SetTraceCallback(previous_);
        // Resetting keeps these formats from reaching later tests.
        SetTgaTextureFormats(CTextureFormats());
    }
    // The bit width comes from the surface format, so for R5G6B5 the value is the raw 16-bit word.
    uint32_t Pixel(const CMemorySurface& s, int x, int y) {
        return LoadPixel(s.PixelAddress(x, y), s.format.GetBytesPerPixel() * 8);
    }
    TraceCallback previous_ = nullptr;
};

TEST_F(TextureTest, PicturesTakeThePlainAlphaOrKeyedFormat) {
    CFilesLoader loader;
    loader.files["plain.tga"] = Tga(24, 2, 1, {0xFFFF0000u, 0xFF0000FFu});
    loader.files["ALPHA.TGA"] = Tga(32, 2, 1, {0x80FF0000u, 0x00000000u});
    loader.files["tex\\_keyed.tga"] = Tga(32, 2, 1, {0x00000000u, 0xFF00FF00u});
    loader.files["mapped.tga"] = Tga(8, 2, 1, {1, 0}, {0x0000FF, 0x00FF00});
    struct Case {
        const char* name;
        CPixelFormat format;
        uint32_t first, second;
    };
    // Traced: red 0xFFFF0000 packs to R5G6B5 0xF800 and blue to 0x001F; green in A1R5G5B5 is
    // 0x8000 for the set alpha bit plus 0x03E0. The mapped picture's index 1 is green, 0x07E0, and
    // index 0 comes out as 0 though map entry 0 holds blue.
    const Case cases[] = {
        {"plain.tga", CPixelFormat::R5G6B5, 0xF800, 0x001F},
        {"ALPHA.TGA", CPixelFormat::A8R8G8B8, 0x80FF0000u, 0},
        {"tex\\_keyed.tga", CPixelFormat::A1R5G5B5, 0, 0x83E0},  // black is left transparent
        {"mapped.tga", CPixelFormat::R5G6B5, 0x07E0, 0},  // index 0 is transparent black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNamedTexture texture;
        EXPECT_TRUE(LoadTgaTexture(c.name, texture, &loader));
        ASSERT_NE(texture.surface, nullptr);
        EXPECT_EQ(texture.surface->format, c.format);
        ASSERT_EQ(texture.surface->width, 2);
        EXPECT_EQ(Pixel(*texture.surface, 0, 0), c.first);
        EXPECT_EQ(Pixel(*texture.surface, 1, 0), c.second);
    }
    // One close per successful load, and none of them traced anything.
    EXPECT_EQ(loader.closes, 4);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(TextureTest, WhatCannotBeReadGetsTheCheckerboard) {
    CFilesLoader loader;
    // Three bytes are too few for a header, while picture.png holds a valid picture under a name
    // LoadTgaTexture refuses before opening.
    loader.files["broken.tga"] = {1, 2, 3};
    loader.files["picture.png"] = Tga(24, 1, 1, {0});
    for (const char* name : {"absent.tga", "broken.tga", "picture.png", ""}) {
        SCOPED_TRACE(name);
        g_trace.clear();
        CNamedTexture texture;
        EXPECT_FALSE(LoadTgaTexture(name, texture, &loader));
        ASSERT_NE(texture.surface, nullptr);
        EXPECT_EQ(texture.surface->width, kPlaceholderSize);
        EXPECT_EQ(texture.surface->height, kPlaceholderSize);
        EXPECT_EQ(texture.surface->format, CPixelFormat(CPixelFormat::R5G6B5));
        EXPECT_EQ(Pixel(*texture.surface, 0, 0), 0xFFFFu);  // white cell at the origin
        // These probes fix the checkerboard cell at 2 pixels: with 1, or with 3 or more, (2,0)
        // would share the white of (0,0).
        EXPECT_EQ(Pixel(*texture.surface, 2, 0), 0u);
        EXPECT_EQ(Pixel(*texture.surface, 2, 2), 0xFFFFu);
        EXPECT_EQ(g_trace, std::string("Missing : ") + name + "\n");
    }
    EXPECT_EQ(loader.opens.count("picture.png"), 0u);  // never opened
    // absent.tga was asked for but got no stream, so only broken.tga was opened and closed.
    EXPECT_EQ(loader.closes, 1);                        // only the file that opened
}

TEST_F(TextureTest, CreateLoadsEachTextureFileOnceInTheOwnersFormats) {
    tools::CDbContent content = tools::SampleDbContent();
    CMaterialRecord stone = content.materials[0].second;
    stone.name = "Stone";
    // Two materials naming wood.tga must share one loaded texture, opened once.
    content.materials.push_back({"Stone", stone});  // shares wood.tga
    CMaterialRecord bare = stone;
    bare.name = "Bare";
    bare.textureName.clear();
    content.materials.push_back({"Bare", bare});
    CFilesLoader loader;
    loader.files["scene.db"] = tools::WriteDbFile(content, 18, 18);
    loader.files["wood.tga"] = Tga(24, 1, 1, {0xFFFFFFFFu});

    CSceneDatabase db;
    // The database's own formats decide the picture's format: the 24-bit wood.tga takes the plain
    // X8R8G8B8, not the fixture's R5G6B5.
    db.textureFormats = CTextureFormats{CPixelFormat::X8R8G8B8, CPixelFormat::A8R8G8B8, CPixelFormat::A8R8G8B8};
    db.Create("scene.db", &loader);
    EXPECT_EQ(loader.opens["wood.tga"], 1);
    ASSERT_EQ(db.textures.size(), 1u);
    const CNamedTexture& wood = db.textures.at("wood.tga");
    EXPECT_EQ(wood.name, "wood.tga");
    ASSERT_NE(wood.surface, nullptr);
    EXPECT_EQ(wood.surface->format, CPixelFormat(CPixelFormat::X8R8G8B8));
    // The material points at the very entry kept in db.textures, and a material with no texture
    // name gets null.
    EXPECT_EQ(db.runtimeMaterials.at("Stone").texture, &wood);
    EXPECT_EQ(db.runtimeMaterials.at("Bare").texture, nullptr);
    // Create leaves the database's formats installed as the global ones; TearDown resets them.
    EXPECT_EQ(GetTgaTextureFormats().plain, CPixelFormat(CPixelFormat::X8R8G8B8));
}

}  // namespace
