// The lens flares of one light drawn over the screen, and the glare asked of
// the lightning filter through text commands: the nearer the light's
// projection to the centre of the screen, the stronger the glare. Where the
// light is (a named frame of the sky item, or a named view of the panorama)
// and where the commands go are the owner's: the flare reaches them through
// its host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/vector.h"
#include "engine/render/dd_surface.h"
#include "engine/scene3d/loader.h"

class COcclusionPyramid;

class CLensFlare {
public:
    // One flare: a texture, its place on the line from the screen centre
    // through the light (0 at the centre, 1 at the light) and its size.
    struct CEntry {
        int32_t texture = -1;  // -1 ends a table
        float position = 0.0f;
        float size = 0.0f;
    };

    class CHost {
    public:
        virtual ~CHost() = default;
        // The light's projection with the panorama camera (screen x, y and
        // depth); false when the current scene is no panorama or the light's
        // frame or view is missing.
        virtual bool ProjectLight(const CLensFlare& flare, C3DVector& projected) = 0;
        virtual int32_t GetScreenWidth() = 0;
        virtual int32_t GetScreenHeight() = 0;
        virtual void SendCommand(const char* name, const char* arguments) = 0;
        // The game files the flare pictures are read from.
        virtual CLoader* GetFiles() = 0;
        virtual CPixelFormat GetTextureFormat() = 0;
    };

    static constexpr int kTextureCount = 4;

    explicit CLensFlare(CHost& host);
    virtual ~CLensFlare();
    CLensFlare(const CLensFlare&) = delete;
    CLensFlare& operator=(const CLensFlare&) = delete;

    // "flareN" (a TGA picture for texture N, 0 to 3), "lightdummy",
    // "lightmax" (the strength in hundredths) and "skyname".
    void Configure(const std::map<std::string, std::string>& settings);
    // The table must stay valid while the flare lives.
    void SetFlareTable(const CEntry* table) { flareTable = table; }
    // The settings as a text of blank-separated "key=value" words, as a
    // script gives them: the key "table" holds the flare's own table, its
    // entries "texture:position:size" separated by commas; the other keys
    // go to Configure. A word or an entry that cannot be read is logged and
    // skipped.
    void ConfigureText(const std::string& text);
    // Projects the light; a light behind the occluders of the depth
    // pyramid, when there is one, counts as off the screen.
    void Update();
    void Draw();

    // The depth of what stands before the camera this frame, or null; the
    // owner fills it with the scene's occluders before Update.
    const COcclusionPyramid* occluder = nullptr;

    Halvane::CDirectDrawSurface textures[kTextureCount];
    float lightX = 0.0f, lightY = 0.0f, lightDepth = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    const CEntry* flareTable;
    uint8_t onScreen = 0;
    std::string lightDummy = "light0";
    float strength = 2.0f;
    uint8_t visible = 1;
    std::string skyName;

private:
    bool LoadTexture(int index, const std::string& fileName);
    CHost& m_host;
    std::vector<CEntry> m_ownTable;  // the table of ConfigureText, ended by -1
};
