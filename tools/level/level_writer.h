// Level files from a readable text form and back: the model of a level file
// (its decor, scene, item and ambiance records), the writer of the binary
// file, the reader that turns a file back into the model, and the parser
// and printer of the text form described in README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace level_tool {

struct Sound {
  std::string name;
  int32_t volume = 100;
  int32_t pan = 0;
  int32_t pitch = 0;
  int32_t probability = 100;
  int32_t period = 0;
};

// A count written in place of the real one, for damaged files.
struct Ambiance {
  std::vector<Sound> sounds;
  std::optional<int32_t> count;
};

struct Item {
  std::string name;
  std::string type;
  std::vector<uint8_t> data;
  std::optional<int32_t> size;  // written in place of the data's size
};

struct Scene {
  int32_t type = 0;
  std::string name;
  std::string script;
  float volume = 100.0f;
  std::vector<Item> items;
  std::optional<int32_t> count;
  Ambiance ambiance;  // not written for type 1
};

struct Decor {
  std::string name;
  std::vector<Scene> scenes;
  std::optional<int32_t> count;
  Ambiance ambiance;
  std::string database;
};

struct Level {
  std::string name;
  std::vector<Decor> decors;
  std::optional<int32_t> count;
};

// Little-endian helpers for item data.
void PutInt32(std::vector<uint8_t>& out, int32_t value);
void PutFloat(std::vector<uint8_t>& out, float value);
void PutText(std::vector<uint8_t>& out, const std::string& text);
// One item record: name, type, the data's size (or the size given in its
// place) and the data.
void PutItem(std::vector<uint8_t>& out, const Item& item);

std::vector<uint8_t> Write(const Level& level);
// Reads a whole file; false with a message for anything damaged.
bool Read(const std::vector<uint8_t>& bytes, Level& level, std::string& error);
// The text form.
bool Parse(const std::string& text, Level& level, std::string& error);
std::string Print(const Level& level);

}  // namespace level_tool
