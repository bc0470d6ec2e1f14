/*
 * Decodes binary Netpbm pictures, P6 or P7, into a SpritePicture of packed ARGB words. Tokens
 * walks the header, skipping white space and comments. ReadNetpbm takes the magic, the size fields
 * and the single byte ending the header, checks them, then reads the samples that start right
 * after. ApplyColourKey can then make every pixel of one colour transparent.
 */
#include "tools/sprite/picture_reader.h"

#include <cctype>
#include <string>

#include "platform/sprite/sprite_format.h"

namespace tools {
namespace {

// Header tokens, skipping white space and comments.
class Tokens {
 public:
  explicit Tokens(const std::vector<uint8_t>& b) : b_(b) {}
  bool Next(std::string& token) {
    token.clear();
    while (pos_ < b_.size()) {
      // A comment runs from '#' to the newline, which the next pass skips as white space.
      if (b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n') ++pos_;
      } else if (std::isspace(b_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
    while (pos_ < b_.size() && !std::isspace(b_[pos_]) && token.size() < 32) token += char(b_[pos_++]);
    return !token.empty();
  }
  bool Number(int32_t& value) {
    std::string t;
    // At most nine digits, so the value stays below 10^9 and fits an int32_t. Any other character,
    // a minus sign included, fails.
    if (!Next(t) || t.size() > 9) return false;
    value = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  }
  // The single white-space byte that ends a header.
  bool EndHeader() {
    if (pos_ >= b_.size() || !std::isspace(b_[pos_])) return false;
    ++pos_;
    return true;
  }
  size_t Position() const { return pos_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

}  // namespace

bool ReadNetpbm(const std::vector<uint8_t>& bytes, SpritePicture& picture) {
  Tokens tokens(bytes);
  std::string magic;
  if (!tokens.Next(magic)) return false;
  // Width, height and maxval start at -1, so a P7 header lacking one fails the checks below. Depth
  // defaults to 3, the only depth P6 has.
  int32_t width = -1, height = -1, maxval = -1, depth = 3;
  if (magic == "P6") {
    if (!tokens.Number(width) || !tokens.Number(height) || !tokens.Number(maxval) || !tokens.EndHeader()) return false;
  } else if (magic == "P7") {
    std::string key;
    for (;;) {
      if (!tokens.Next(key)) return false;
      if (key == "ENDHDR") break;
      if (key == "WIDTH") {
        if (!tokens.Number(width)) return false;
      } else if (key == "HEIGHT") {
        if (!tokens.Number(height)) return false;
      } else if (key == "DEPTH") {
        if (!tokens.Number(depth)) return false;
      } else if (key == "MAXVAL") {
        if (!tokens.Number(maxval)) return false;
      } else if (key == "TUPLTYPE") {
        // The tuple type is read and ignored; only DEPTH decides alpha.
        if (!tokens.Next(key)) return false;
      } else {
        // An unknown key rejects the whole picture.
        return false;
      }
    }
    if (!tokens.EndHeader()) return false;
  } else {
    return false;
  }
  // Only 8-bit samples with three or four channels, within the sprite size limit, are accepted.
  if (maxval != 255 || (depth != 3 && depth != 4) || width < 0 || height < 0 || width > sprfmt::kMaxSide ||
      height > sprfmt::kMaxSide)
    return false;
  const size_t need = size_t(width) * size_t(height) * size_t(depth);
  const size_t at = tokens.Position();
  // Position never passes the end, so the subtraction cannot wrap. Trailing bytes beyond need are
  // ignored.
  if (bytes.size() - at < need) return false;
  picture.width = width;
  picture.height = height;
  picture.argb.assign(size_t(width) * size_t(height), 0);
  for (size_t i = 0; i < picture.argb.size(); ++i) {
    const uint8_t* s = bytes.data() + at + i * size_t(depth);
    // Four channels take the alpha from the fourth byte, while three give opaque: samples 10 20 30
    // become 0xFF102030.
    const uint32_t alpha = depth == 4 ? s[3] : 0xFF;
    picture.argb[i] = alpha << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
  }
  return true;
}

// Only the low 24 bits are compared, and the colour bits are kept. With key 0xFF00FF, 0xFFFF00FF
// becomes 0x00FF00FF.
void ApplyColourKey(SpritePicture& picture, uint32_t rgb) {
  for (uint32_t& p : picture.argb)
    if ((p & 0xFFFFFF) == (rgb & 0xFFFFFF)) p &= 0xFFFFFF;
}

}  // namespace tools
