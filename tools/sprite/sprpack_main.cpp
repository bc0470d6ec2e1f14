// orvex_sprpack: packs pictures into a sprite file or a sprite-world file.
//   orvex_sprpack [options] <out.spr> <picture>[@x,y] ...
//   orvex_sprpack -w [options] <out.spw> <face>:<x>:<y>:<picture>[+<face>:<x>:<y>:<picture>...] ...
// Each picture argument of a sprite is one frame, with its stored offset
// after "@". Each argument of a sprite-world file is one frame made of parts
// joined by "+", each placed on a cube face (0..5) at x, y in face pixels.
// Pictures are TGA, binary PPM (P6) or PAM (P7). Options:
//   -k RRGGBB    pixels of this colour are transparent (pictures without
//                alpha are otherwise wholly opaque)
//   -c auto|indexed|direct   colour storage (default auto: a palette when
//                all frames use at most 255 colours)
//   -f SIDE      face side recorded in a sprite-world file (default 512)
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/tga.h"
#include "tools/sprite/picture_reader.h"
#include "tools/sprite/sprite_writer.h"

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

bool ReadTgaPicture(const std::vector<uint8_t>& bytes, tools::SpritePicture& picture) {
  const std::string text(bytes.begin(), bytes.end());
  std::istringstream headerStream(text);
  TgaHeader header;
  if (!ReadTgaHeader(headerStream, header)) return false;
  std::istringstream stream(text);
  CMemorySurface surface;
  if (!LoadTga(stream, surface, CPixelFormat::A8R8G8B8)) return false;
  // Alpha counts only when the file declares attribute bits.
  const bool hasAlpha = (header.descriptor & 0x0F) != 0;
  picture.width = surface.width;
  picture.height = surface.height;
  picture.argb.resize(size_t(surface.width) * size_t(surface.height));
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x) {
      uint32_t v;
      std::memcpy(&v, surface.PixelAddress(x, y), 4);
      picture.argb[size_t(y) * size_t(surface.width) + size_t(x)] = hasAlpha ? v : (v | 0xFF000000u);
    }
  return true;
}

bool ReadPicture(const std::string& path, long key, tools::SpritePicture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool ok = EndsWith(path, ".tga") ? ReadTgaPicture(bytes, picture) : tools::ReadNetpbm(bytes, picture);
  if (!ok) {
    std::fprintf(stderr, "%s: not a readable TGA, PPM or PAM picture\n", path.c_str());
    return false;
  }
  if (key >= 0) tools::ApplyColourKey(picture, uint32_t(key));
  return true;
}

// "text@x,y" or "x:y:..." numbers: strict decimal integers.
bool ParseInt(const std::string& s, int32_t& value) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != 0 || v < -(1L << 30) || v > (1L << 30)) return false;
  value = int32_t(v);
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [-k RRGGBB] [-c auto|indexed|direct] <out.spr> <picture>[@x,y]...\n"
               "       %s -w [-f side] [-k RRGGBB] [-c ...] <out.spw> <face>:<x>:<y>:<picture>[+...]...\n",
               program, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool world = false;
  long key = -1;
  int32_t faceSize = 512;
  tools::SpriteColour colour = tools::SpriteColour::Automatic;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "-w") {
      world = true;
    } else if (option == "-k" && i + 1 < argc) {
      char* end = nullptr;
      key = std::strtol(argv[++i], &end, 16);
      if (*end != 0 || key < 0 || key > 0xFFFFFF) return Usage(argv[0]);
    } else if (option == "-c" && i + 1 < argc) {
      const std::string mode = argv[++i];
      if (mode == "auto") colour = tools::SpriteColour::Automatic;
      else if (mode == "indexed") colour = tools::SpriteColour::Indexed;
      else if (mode == "direct") colour = tools::SpriteColour::Direct;
      else return Usage(argv[0]);
    } else if (option == "-f" && i + 1 < argc) {
      if (!ParseInt(argv[++i], faceSize) || faceSize <= 0) return Usage(argv[0]);
    } else {
      return Usage(argv[0]);
    }
  }
  if (argc - i < 2) return Usage(argv[0]);
  const std::string output = argv[i++];

  std::vector<uint8_t> file;
  if (!world) {
    std::vector<tools::SpriteFrame> frames;
    for (; i < argc; ++i) {
      std::string arg = argv[i];
      tools::SpriteFrame frame;
      const size_t at = arg.rfind('@');
      if (at != std::string::npos) {
        const std::string offsets = arg.substr(at + 1);
        const size_t comma = offsets.find(',');
        if (comma == std::string::npos || !ParseInt(offsets.substr(0, comma), frame.exportX) ||
            !ParseInt(offsets.substr(comma + 1), frame.exportY))
          return Usage(argv[0]);
        arg.resize(at);
      }
      if (!ReadPicture(arg, key, frame.picture)) return 1;
      frames.push_back(std::move(frame));
    }
    file = tools::BuildSprite(frames, colour);
  } else {
    std::vector<tools::WorldFrame> frames;
    for (; i < argc; ++i) {
      tools::WorldFrame frame;
      std::stringstream parts(argv[i]);
      std::string spec;
      while (std::getline(parts, spec, '+')) {
        tools::WorldPart part;
        const size_t a = spec.find(':'), b = spec.find(':', a + 1), c = spec.find(':', b + 1);
        if (c == std::string::npos || !ParseInt(spec.substr(0, a), part.face) ||
            !ParseInt(spec.substr(a + 1, b - a - 1), part.x) || !ParseInt(spec.substr(b + 1, c - b - 1), part.y))
          return Usage(argv[0]);
        if (!ReadPicture(spec.substr(c + 1), key, part.picture)) return 1;
        frame.parts.push_back(std::move(part));
      }
      frames.push_back(std::move(frame));
    }
    file = tools::BuildWorld(frames, faceSize, colour);
  }
  if (file.empty()) {
    std::fprintf(stderr, "%s: the pictures cannot be packed (sizes, faces or, with -c indexed, over 255 colours)\n",
                 output.c_str());
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  return 0;
}
