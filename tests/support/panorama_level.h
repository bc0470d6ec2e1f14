// Real panorama scenes for the tests that start a core: six flat TGA faces,
// and the panorama and zone records as scene files hold them (the level
// around them is made with the level tests' helpers).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/level/level_writer.h"

namespace panorama_level {

// An uncompressed 24-bit TGA of one colour, top row first.
inline std::string FlatTga(int32_t size, uint32_t rgb) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(size & 0xFF), out[13] = char(size >> 8);
  out[14] = char(size & 0xFF), out[15] = char(size >> 8);
  out[16] = 24;
  out[17] = 0x20;
  for (int32_t i = 0; i < size * size; ++i) out += {char(rgb & 0xFF), char((rgb >> 8) & 0xFF), char((rgb >> 16) & 0xFF)};
  return out;
}

// The six face files of "<base>ft_000.tga" and their contents.
inline std::vector<std::pair<std::string, std::string>> TgaCube(const std::string& base, int32_t size = 16) {
  static const char* const kNames[6] = {"ft", "bk", "up", "dn", "lf", "rt"};
  static const uint32_t kColours[6] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0};
  std::vector<std::pair<std::string, std::string>> files;
  for (int k = 0; k < 6; ++k) files.emplace_back(base + kNames[k] + "_000.tga", FlatTga(size, kColours[k]));
  return files;
}

inline level_tool::Item Panorama(const std::string& name, const std::string& file) {
  level_tool::Item item{name, "CWarpItem", {}, {}};
  level_tool::PutText(item.data, name);
  level_tool::PutText(item.data, file);
  return item;
}

using ZoneCorners = std::array<std::array<float, 3>, 4>;

// A zone square across the line of sight of the panorama camera at rest
// (looking along +z), leading to the place; with a video or an animation
// its click plays them before the change. Other corners may be given.
inline level_tool::Item Zone(const std::string& name, const std::string& level, const std::string& decor,
                             const std::string& scene, const std::string& video = "",
                             const std::string& animation = "",
                             const ZoneCorners& corners = {{{-500, -500, 100}, {500, -500, 100}, {500, 500, 100},
                                                            {-500, 500, 100}}}) {
  level_tool::Item item{name, "CZoneItem", {}, {}};
  level_tool::PutText(item.data, name);
  for (const auto& corner : corners)
    for (float v : corner) level_tool::PutFloat(item.data, v);
  level_tool::PutText(item.data, level);
  level_tool::PutText(item.data, decor);
  level_tool::PutText(item.data, scene);
  const bool extra = !video.empty() || !animation.empty();
  item.data.push_back(extra ? 1 : 0);
  if (extra) {
    level_tool::PutText(item.data, video);
    level_tool::PutText(item.data, animation);
  }
  return item;
}

}  // namespace panorama_level
