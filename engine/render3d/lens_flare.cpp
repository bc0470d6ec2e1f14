/*
 * Loads up to four flare pictures, takes its settings from a key map or from a script's text,
 * projects the light and draws the flares and the glare. Update must run before Draw. It stores
 * the light's screen position and depth, the screen centre and whether the light shows, and Draw
 * reads all of these. Draw walks the current flare table up to the entry whose texture is -1,
 * placing each flare on the line from the centre through the light. It then sets or clears the
 * lightning filter by how far the light is from the centre.
 */
#include "engine/render3d/lens_flare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/base/log.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/render/tga.h"
#include "engine/render3d/debug_shapes.h"
#include "engine/render3d/occlusion_pyramid.h"
#include "engine/ui/ui_host.h"

namespace {

// A table that holds only the terminator, so Draw places no flare until a table is set.
const CLensFlare::CEntry kEmptyTable[] = {{-1, 0.0f, 0.0f}};
constexpr float kHalfSizePixels = 192.0f;
constexpr uint32_t kFlareDeviceTexture = 0x11;

}  // namespace

CLensFlare::CLensFlare(CHost& host) : flareTable(kEmptyTable), m_host(host) {}

CLensFlare::~CLensFlare() {
    // Each of the four textures gives back its device objects, whether a picture was loaded into
    // it or not.
    for (Halvane::CDirectDrawSurface& texture : textures) texture.ReleaseDeviceObjects();
}

bool CLensFlare::LoadTexture(int index, const std::string& fileName) {
    CLoader* files = m_host.GetFiles();
    std::istream* stream = files ? files->Open(fileName.c_str(), kLoaderOpenMode) : nullptr;
    if (!stream) return false;
    TgaHeader header{};
    // The picture must be a TGA with a nonzero size, no colour map and a known source format; only
    // then is the texture recreated in the host's format and filled by converting the read pixels.
    const bool read = ReadTgaHeader(*stream, header) && header.width > 0 && header.height > 0 &&
                      !header.IsColorMapped() && TgaSourceFormat(header).GetId() != CPixelFormat::Unknown;
    if (read) {
        Halvane::CDirectDrawSurface& texture = textures[index];
        texture.ReleaseDeviceObjects();
        texture.Create(header.width, header.height, m_host.GetTextureFormat(), kFlareDeviceTexture);
        CMemorySurface picture(header.width, header.height, TgaSourceFormat(header), header.width, 1);
        Halvane::CSurfaceLock from(picture, Halvane::CSurface::kLockWrite | Halvane::CSurface::kLockRead);
        if (ReadTgaPixels(*stream, header, picture)) {
            Halvane::CSurfaceLock to(texture, Halvane::CSurface::kLockWrite);
            ConvertSurface(texture, picture);
        }
    }
    // The stream is closed on every path once it has been opened; a non-null stream also means
    // files was non-null.
    files->Close(stream);
    return read;
}

void CLensFlare::Configure(const std::map<std::string, std::string>& settings) {
    for (const auto& [key, value] : settings) {
        if (key.compare(0, 5, "flare") == 0) {
            char* end = nullptr;
            // The digits after "flare" give the texture index: "flare2" loads texture 2, while
            // "flare" alone, with no digits, or "flare7", outside 0 to 3, loads nothing.
            const long index = std::strtol(key.c_str() + 5, &end, 10);
            if (end != key.c_str() + 5 && index >= 0 && index < kTextureCount) LoadTexture(int(index), value);
        } else if (key == "lightdummy") {
            lightDummy = value;
        } else if (key == "lightmax") {
            // The value is in hundredths: "lightmax=150" gives a strength of 1.5.
            strength = float(std::atof(value.c_str()) * 0.01);
        } else if (key == "skyname") {
            skyName = value;
        }
    }
}

void CLensFlare::ConfigureText(const std::string& text) {
    std::map<std::string, std::string> settings;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        // A word with no "=" or an empty key is logged and dropped; the words around it are still
        // read.
        if (equals == std::string::npos || equals == 0) {
            LogMessage("Erreur( CLensFlare \\ ConfigureText ) : reglage illisible <%s> !\n", word.c_str());
            continue;
        }
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        if (key != "table") {
            // Keys go into a map, so a later word with the same key replaces an earlier one, and
            // Configure sees each key once.
            settings[key] = value;
            continue;
        }
        // Each "table" word rebuilds the own table from scratch, so the last such word in the text
        // is the one that stays.
        m_ownTable.clear();
        std::istringstream entries(value);
        for (std::string entry; std::getline(entries, entry, ',');) {
            CEntry read;
            char end = 0;
            // The trailing %c catches extra characters: "1:0.5:0.25" converts three fields and is
            // kept, while "1:0.5:0.25x" converts four and is skipped, as is any texture index
            // outside 0 to 3.
            if (std::sscanf(entry.c_str(), "%d:%f:%f%c", &read.texture, &read.position, &read.size, &end) != 3 ||
                read.texture < 0 || read.texture >= kTextureCount) {
                LogMessage("Erreur( CLensFlare \\ ConfigureText ) : entree de table illisible <%s> !\n", entry.c_str());
                continue;
            }
            m_ownTable.push_back(read);
        }
        // The default entry, with texture -1, ends the table; an empty list still gets it and
        // draws nothing. The pointer stays valid because the vector is only changed by the next
        // rebuild, which resets it.
        m_ownTable.push_back(CEntry{});
        flareTable = m_ownTable.data();
    }
    // The other settings are applied once, after every word has been read.
    Configure(settings);
}

void CLensFlare::Update() {
    // Cleared first, so a light the host cannot project hides both the flares and the glare.
    onScreen = 0;
    C3DVector projected;
    if (!m_host.ProjectLight(*this, projected)) return;
    lightX = projected.x;
    lightY = projected.y;
    lightDepth = projected.z;
    const float width = float(m_host.GetScreenWidth()), height = float(m_host.GetScreenHeight());
    centreX = width * 0.5f;
    centreY = height * 0.5f;
    // The light shows only inside the pixel range 0 to width-1 by 0 to height-1 and at a depth
    // that is not negative.
    onScreen = lightX >= 0.0f && lightX <= width - 1.0f && lightY >= 0.0f && lightY <= height - 1.0f &&
                       lightDepth >= 0.0f
                   ? 1
                   : 0;
    // The occluder is queried with a one-pixel rectangle at the light's depth; a false answer
    // counts as hidden.
    if (onScreen && occluder && !occluder->Query(lightX, lightY, lightX, lightY, lightDepth)) onScreen = 0;
}

void CLensFlare::Draw() {
    // A hidden flare sends no command, so the lightning filter keeps whatever it was last given.
    if (!visible) return;
    const float height = float(m_host.GetScreenHeight());
    const float dx = lightX - centreX, dy = lightY - centreY;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (onScreen) {
        PushRenderState(false);
        SetDepthTest(0);
        SetDepthWrite(false);
        SetCullMode(0);
        SetScreenSpaceMatrices(float(m_host.GetScreenWidth()), height);
        SetTextureCombinePreset(0, 3);
        SetBlend(true);
        SetBlendFunc(7, 0, 9);
        for (const CEntry* entry = flareTable; entry && entry->texture != -1; ++entry) {
            // An index outside the four textures draws nothing.
            if (entry->texture < 0 || entry->texture >= kTextureCount) continue;
            SetTexture(0, textures[entry->texture].GetTexture());
            // Position scales the offset from the centre: with the light 200 pixels right of the
            // centre, position 0.5 puts the flare 100 pixels right. Size 0.25 gives a half size of
            // 48 pixels, so the quad is 96 pixels across.
            const float x = centreX + entry->position * dx, y = centreY + entry->position * dy;
            const float half = entry->size * kHalfSizePixels;
            const CRectangle quad(int32_t(y - half), int32_t(y + half), int32_t(x + half), int32_t(x - half));
            DrawScreenRect(quad, 0.0f, true);
        }
        PopRenderState();
        // The glare fades linearly to zero at half the screen height from the centre. With height
        // 600, a light 150 pixels away and strength 1.0, alpha is (300-150)/300*1.0*255, which
        // gives 127.
        if (height / 2.0f > length) {
            m_host.SendCommand("EnableLightningFilter", "");
            char arguments[64];
            std::snprintf(arguments, sizeof arguments, "R=255 G=255 B=255 A=%d",
                          int32_t((height / 2.0f - length) / (height / 2.0f) * strength * 255.0f));
            m_host.SendCommand("SetLightningFilter", arguments);
            return;
        }
    }
    // Reached when the light is off the screen, or at least half the screen height from the
    // centre: the filter is disabled and its alpha zeroed.
    m_host.SendCommand("DisableLightningFilter", "");
    m_host.SendCommand("SetLightningFilter", "R=255 G=255 B=255 A=0");
}
