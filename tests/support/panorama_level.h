// Real panorama scenes for the tests that start a core: six flat TGA faces,
// and the panorama, zone, view and sprite records as scene files hold them
// (the level around them is made with the level tests' helpers).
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

// A named view: the orientation (a quaternion x, y, z, w), the position and
// the field of view in radians that selecting it turns the camera to.
inline level_tool::Item View(const std::string& name, const float (&rotation)[4], float fieldOfView,
                             const float (&position)[3] = {0.0f, 0.0f, 0.0f}) {
  level_tool::Item item{name, "CViewItem", {}, {}};
  level_tool::PutText(item.data, name);
  for (float v : rotation) level_tool::PutFloat(item.data, v);
  for (float v : position) level_tool::PutFloat(item.data, v);
  level_tool::PutFloat(item.data, fieldOfView);
  return item;
}

// A sprite item of the file with one default state looping over frames
// first to last, no sounds and no tics.
inline level_tool::Item Sprite(const std::string& name, const std::string& file, const std::string& state,
                               int32_t first, int32_t last) {
  level_tool::Item item{name, "CSpwItem", {}, {}};
  level_tool::PutText(item.data, name);
  level_tool::PutText(item.data, file);
  level_tool::PutInt32(item.data, 1);  // states
  item.data.push_back(0);              // hover
  level_tool::PutInt32(item.data, 0);  // cursor kind
  level_tool::PutText(item.data, state);
  item.data.insert(item.data.end(), {1, 0, 1, 0});  // default, start, loop, end parts
  for (int32_t v : {0, 0, first, last, 0, 0, 0}) level_tool::PutInt32(item.data, v);
  item.data.insert(item.data.end(), {0, 0, 0});  // notifications
  // The state's sound set: volume, pitch, probability, two distances, period
  // code and no sound.
  for (int32_t v : {100, 0, 100}) level_tool::PutInt32(item.data, v);
  level_tool::PutFloat(item.data, 1.0f);
  level_tool::PutFloat(item.data, 10.0f);
  level_tool::PutInt32(item.data, 0);
  level_tool::PutInt32(item.data, 0);
  level_tool::PutInt32(item.data, 0);  // tics
  level_tool::PutText(item.data, state);  // default state
  return item;
}

}  // namespace panorama_level
