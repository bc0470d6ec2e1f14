/*
 * Converts level files between their binary form and a text form. Write walks the Level model and
 * emits little-endian 32-bit values and length-prefixed texts. Read walks the same layout through
 * Cursor, which checks every read against the bytes left and keeps the first error with its byte
 * offset. Parse uses Tokens to split the text into words, numbers and quoted texts, tracking line
 * numbers for its messages, and Print emits the grammar Parse accepts. Optional counts and sizes
 * let a compiled file carry stored values that differ from the records written, and scenes of type
 * 1 carry no ambiance in all four paths.
 */
#include "tools/level/level_writer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace level_tool {

// Writes the low byte first, e.g. -2 gives FE FF FF FF; the cast to uint32_t keeps the shifts of
// negative values defined.
void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Copies the float's bit pattern unchanged into an integer and writes that, so 1.0f gives 00 00 80
// 3F.
void PutFloat(std::vector<uint8_t>& out, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutInt32(out, bits);
}

// The length prefix counts the text's bytes and no terminating zero follows, so Cursor::Text reads
// back exactly that many bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  PutInt32(out, static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

namespace {

// A forced count wins over the real size: a forced 5 with three sounds writes 5 but still only
// three records.
int32_t CountOf(const std::optional<int32_t>& forced, size_t real) {
  return forced ? *forced : static_cast<int32_t>(real);
}

// Each sound is its name followed by five values, in the same fixed order that ReadAmbiance and
// ParseAmbiance use.
void WriteAmbiance(std::vector<uint8_t>& out, const Ambiance& ambiance) {
  PutInt32(out, CountOf(ambiance.count, ambiance.sounds.size()));
  for (const Sound& s : ambiance.sounds) {
    PutText(out, s.name);
    for (int32_t v : {s.volume, s.pan, s.pitch, s.probability, s.period}) PutInt32(out, v);
  }
}

// ---- Binary reader ----------------------------------------------------------

class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Int(int32_t& v) {
    // pos_ never exceeds the size, so the subtraction cannot wrap and also covers a read that
    // starts at the end.
    if (bytes_.size() - pos_ < 4) return Fail("cut value");
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Float(float& v) {
    int32_t bits = 0;
    if (!Int(bits)) return false;
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }
  // A length of zero or below gives an empty text and consumes only the four length bytes.
  bool Text(std::string& text) {
    int32_t n = 0;
    if (!Int(n)) return false;
    text.clear();
    if (n < 1) return true;
    if (bytes_.size() - pos_ < size_t(n)) return Fail("cut text");
    text.assign(reinterpret_cast<const char*>(&bytes_[pos_]), size_t(n));
    pos_ += size_t(n);
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out) {
    if (bytes_.size() - pos_ < n) return Fail("cut item data");
    out.assign(bytes_.begin() + long(pos_), bytes_.begin() + long(pos_ + n));
    pos_ += n;
    return true;
  }
  // A count of records of at least minSize bytes that fit in the rest.
  bool Count(int32_t& n, size_t minSize) {
    // Comparing n times the smallest record size with the bytes left rejects impossible counts
    // before anything is sized from them; e.g. 10 sounds of at least 24 bytes need 240 bytes left.
    if (!Int(n)) return false;
    if (n < 0 || size_t(n) * minSize > bytes_.size() - pos_) return Fail("count past the end");
    return true;
  }
  // Only the first failure is recorded, with the offset where it happened; it returns false so it
  // can sit in a chain of && checks.
  bool Fail(const char* why) {
    if (error_.empty()) error_ = std::string(why) + " at byte " + std::to_string(pos_);
    return false;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  const std::string& Error() const { return error_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
  std::string error_;
};

// A sound takes at least 24 bytes: a 4-byte name length and five 4-byte values.
bool ReadAmbiance(Cursor& in, Ambiance& ambiance) {
  int32_t n = 0;
  if (!in.Count(n, 24)) return false;
  ambiance.sounds.resize(size_t(n));
  for (Sound& s : ambiance.sounds) {
    if (!in.Text(s.name)) return false;
    for (int32_t* v : {&s.volume, &s.pan, &s.pitch, &s.probability, &s.period})
      if (!in.Int(*v)) return false;
  }
  return true;
}

// ---- Text form --------------------------------------------------------------

class Tokens {
 public:
  explicit Tokens(const std::string& text) : text_(text) {}

  // The next token: a word, a number or a quoted text (quoted set true).
  bool Next(std::string& token, bool& quoted) {
    // Blanks and # comments come before any token; an unquoted token also ends at #, so "5#x"
    // yields 5.
    Skip();
    quoted = false;
    token.clear();
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] != '"') {
      while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '#')
        token += text_[pos_++];
      return true;
    }
    quoted = true;
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      // Line feeds inside quoted text still advance the line count used in messages.
      if (c == '\n') ++line_;
      if (c == '\\' && pos_ < text_.size()) {
        const char e = text_[pos_++];
        if (e == 'n') c = '\n';
        else if (e == 't') c = '\t';
        else if (e == '0') c = '\0';
        else if (e == 'x' && pos_ + 2 <= text_.size()) {
          // Exactly the two characters after \x are read as hex, so \x1F gives 31; any other
          // escaped character stands for itself, which covers \" and \\.
          c = static_cast<char>(std::stoi(text_.substr(pos_, 2), nullptr, 16));
          pos_ += 2;
        } else {
          c = e;
        }
      }
      token += c;
    }
    // Reaching the end without a closing quote fails.
    if (pos_ >= text_.size()) return Error("unterminated text");
    ++pos_;
    return true;
  }
  // Position and line are restored, so nothing is consumed; a quoted token reads as false, which
  // ends the loops that look for a keyword.
  bool Peek(std::string& token) {
    const size_t pos = pos_;
    const int line = line_;
    bool quoted = false;
    const bool got = Next(token, quoted);
    pos_ = pos;
    line_ = line;
    return got && !quoted;
  }
  bool Word(const char* expected) {
    std::string t;
    bool quoted = false;
    if (!Next(t, quoted) || quoted || t != expected) return Error(std::string("expected ") + expected);
    return true;
  }
  bool Text(std::string& out) {
    bool quoted = false;
    if (!Next(out, quoted) || !quoted) return Error("expected a quoted text");
    return true;
  }
  bool Int(int32_t& out) {
    std::string t;
    bool quoted = false;
    if (!Next(t, quoted) || quoted) return Error("expected a number");
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal; values up to UINT32_MAX are kept by
    // their bits, so 0xFFFFFFFF is stored as -1.
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (*end || t.empty() || v < INT32_MIN || v > UINT32_MAX) return Error("bad number " + t);
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  bool Float(float& out) {
    std::string t;
    bool quoted = false;
    if (!Next(t, quoted) || quoted) return Error("expected a number");
    char* end = nullptr;
    out = std::strtof(t.c_str(), &end);
    if (*end || t.empty()) return Error("bad number " + t);
    return true;
  }
  // The first error wins and carries the line where the tokenizer stood at that moment.
  bool Error(const std::string& why) {
    if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }
  const std::string& GetError() const { return error_; }

 private:
  void Skip() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (c == '\n') ++line_;
        ++pos_;
      } else {
        break;
      }
    }
  }

  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

// Optional "count N" after a header.
bool ParseCount(Tokens& in, std::optional<int32_t>& count) {
  std::string next;
  // Without a following "count" nothing is consumed and the count stays unset.
  if (!in.Peek(next) || next != "count") return true;
  int32_t n = 0;
  if (!in.Word("count") || !in.Int(n)) return false;
  count = n;
  return true;
}

bool ParseAmbiance(Tokens& in, Ambiance& ambiance) {
  if (!ParseCount(in, ambiance.count)) return false;
  std::string next;
  // Sounds are read for as long as the next word is "sound"; each needs all five fields in the
  // fixed order, and the block must close with "end".
  while (in.Peek(next) && next == "sound") {
    Sound s;
    if (!in.Word("sound") || !in.Text(s.name)) return false;
    const char* names[] = {"volume", "pan", "pitch", "probability", "period"};
    int32_t* values[] = {&s.volume, &s.pan, &s.pitch, &s.probability, &s.period};
    for (int i = 0; i < 5; ++i)
      if (!in.Word(names[i]) || !in.Int(*values[i])) return false;
    ambiance.sounds.push_back(s);
  }
  return in.Word("end");
}

bool ParseData(Tokens& in, std::vector<uint8_t>& data) {
  std::string kind;
  // Appends values to the item's data until a word that is not one of the four kinds, which is
  // left unconsumed: i32 and f32 add 4 bytes, text adds a length-prefixed text, and bytes adds a
  // quoted hex string, e.g. "0A1B" adds 0x0A 0x1B.
  while (in.Peek(kind) && (kind == "i32" || kind == "f32" || kind == "text" || kind == "bytes")) {
    bool quoted = false;
    // Consumes the word that Peek only looked at.
    in.Next(kind, quoted);
    if (kind == "i32") {
      int32_t v = 0;
      if (!in.Int(v)) return false;
      PutInt32(data, v);
    } else if (kind == "f32") {
      float v = 0;
      if (!in.Float(v)) return false;
      PutFloat(data, v);
    } else if (kind == "text") {
      std::string t;
      if (!in.Text(t)) return false;
      PutText(data, t);
    } else {
      std::string hex;
      if (!in.Text(hex)) return false;
      // Two digits make one byte, so an odd count cannot be split.
      if (hex.size() % 2) return in.Error("odd hex digits");
      for (size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
          return in.Error("bad hex digit");
        data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
    }
  }
  return true;
}

bool ParseScene(Tokens& in, Scene& scene) {
  // The name and type must come first; the other fields may follow in any order, a repeated field
  // replaces the earlier value, and a repeated ambiance block appends its sounds.
  if (!in.Text(scene.name) || !in.Word("type") || !in.Int(scene.type)) return false;
  std::string next;
  for (;;) {
    // Peek also fails on a quoted token, so a stray text here is reported as a scene without an
    // end.
    if (!in.Peek(next)) return in.Error("scene without end");
    if (next == "script") {
      if (!in.Word("script") || !in.Text(scene.script)) return false;
    } else if (next == "volume") {
      if (!in.Word("volume") || !in.Float(scene.volume)) return false;
    } else if (next == "count") {
      if (!ParseCount(in, scene.count)) return false;
    } else if (next == "item") {
      Item item;
      if (!in.Word("item") || !in.Text(item.name) || !in.Text(item.type)) return false;
      // The optional size replaces the data's length in the written record.
      if (in.Peek(next) && next == "size") {
        int32_t n = 0;
        if (!in.Word("size") || !in.Int(n)) return false;
        item.size = n;
      }
      if (!ParseData(in, item.data)) return false;
      scene.items.push_back(std::move(item));
    } else if (next == "ambiance") {
      if (!in.Word("ambiance") || !ParseAmbiance(in, scene.ambiance)) return false;
    } else {
      // Any other word must be "end", or the scene fails with "expected end".
      return in.Word("end");
    }
  }
}

bool ParseDecor(Tokens& in, Decor& decor) {
  // The name and the optional count come first; database, ambiance and scenes may then come in any
  // order until "end".
  if (!in.Text(decor.name) || !ParseCount(in, decor.count)) return false;
  std::string next;
  for (;;) {
    if (!in.Peek(next)) return in.Error("decor without end");
    if (next == "database") {
      if (!in.Word("database") || !in.Text(decor.database)) return false;
    } else if (next == "ambiance") {
      if (!in.Word("ambiance") || !ParseAmbiance(in, decor.ambiance)) return false;
    } else if (next == "scene") {
      Scene scene;
      if (!in.Word("scene") || !ParseScene(in, scene)) return false;
      decor.scenes.push_back(std::move(scene));
    } else {
      return in.Word("end");
    }
  }
}

// Quotes and backslashes are escaped, and control and non-ASCII bytes become \xHH (e.g. byte 0xE9
// becomes \xE9), so Tokens::Next reads back the same bytes.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

void PrintAmbiance(std::ostringstream& out, const Ambiance& ambiance, const char* indent) {
  out << indent << "ambiance";
  // A count appears only when one was set, so a model that came from Read prints without counts.
  if (ambiance.count) out << " count " << *ambiance.count;
  out << "\n";
  for (const Sound& s : ambiance.sounds)
    out << indent << "  sound " << Quote(s.name) << " volume " << s.volume << " pan " << s.pan << " pitch " << s.pitch
        << " probability " << s.probability << " period " << s.period << "\n";
  out << indent << "end\n";
}

}  // namespace

void PutItem(std::vector<uint8_t>& out, const Item& item) {
  PutText(out, item.name);
  PutText(out, item.type);
  // The data follow in full whatever size value is written.
  PutInt32(out, item.size ? *item.size : static_cast<int32_t>(item.data.size()));
  out.insert(out.end(), item.data.begin(), item.data.end());
}

// Order per decor: name, scene count, each scene (type, name, script, volume, item count, items,
// then the ambiance unless type 1), and after the scenes the decor's ambiance and database.
std::vector<uint8_t> Write(const Level& level) {
  std::vector<uint8_t> out;
  PutText(out, level.name);
  PutInt32(out, CountOf(level.count, level.decors.size()));
  for (const Decor& decor : level.decors) {
    PutText(out, decor.name);
    PutInt32(out, CountOf(decor.count, decor.scenes.size()));
    for (const Scene& scene : decor.scenes) {
      PutInt32(out, scene.type);
      PutText(out, scene.name);
      PutText(out, scene.script);
      PutFloat(out, scene.volume);
      PutInt32(out, CountOf(scene.count, scene.items.size()));
      for (const Item& item : scene.items) PutItem(out, item);
      if (scene.type != 1) WriteAmbiance(out, scene.ambiance);
    }
    WriteAmbiance(out, decor.ambiance);
    PutText(out, decor.database);
  }
  return out;
}

bool Read(const std::vector<uint8_t>& bytes, Level& level, std::string& error) {
  level = Level();
  Cursor in(bytes);
  int32_t decors = 0;
  // The smallest records are 16 bytes for a decor, 20 for a scene and 12 for an item, the sum of
  // their fixed fields when every text is empty.
  bool ok = in.Text(level.name) && in.Count(decors, 16);
  // Each loop also tests ok, so reading stops at the first failure; the record that failed is
  // still appended to the model.
  for (int32_t d = 0; ok && d < decors; ++d) {
    Decor decor;
    int32_t scenes = 0;
    ok = in.Text(decor.name) && in.Count(scenes, 20);
    for (int32_t s = 0; ok && s < scenes; ++s) {
      Scene scene;
      int32_t items = 0;
      ok = in.Int(scene.type) && in.Text(scene.name) && in.Text(scene.script) && in.Float(scene.volume) &&
           in.Count(items, 12);
      for (int32_t i = 0; ok && i < items; ++i) {
        Item item;
        int32_t size = 0;
        ok = in.Text(item.name) && in.Text(item.type) && in.Int(size) &&
             (size >= 0 ? in.Bytes(size_t(size), item.data) : in.Fail("negative item size"));
        scene.items.push_back(std::move(item));
      }
      if (ok && scene.type != 1) ok = ReadAmbiance(in, scene.ambiance);
      decor.scenes.push_back(std::move(scene));
    }
    ok = ok && ReadAmbiance(in, decor.ambiance) && in.Text(decor.database);
    level.decors.push_back(std::move(decor));
  }
  // The file must end exactly after the last decor.
  if (ok && !in.AtEnd()) ok = in.Fail("bytes after the last decor");
  if (!ok) error = in.Error();
  return ok;
}

bool Parse(const std::string& text, Level& level, std::string& error) {
  level = Level();
  Tokens in(text);
  // The file must open with "level" and a quoted name; after that, each remaining token has to
  // start a decor.
  bool ok = in.Word("level") && in.Text(level.name) && ParseCount(in, level.count);
  std::string next;
  while (ok && in.Peek(next)) {
    Decor decor;
    ok = in.Word("decor") && ParseDecor(in, decor);
    level.decors.push_back(std::move(decor));
  }
  if (!ok) error = in.GetError();
  return ok;
}

// The database and decor ambiance are printed before the scenes, unlike their place in the file;
// ParseDecor accepts them in any order.
std::string Print(const Level& level) {
  std::ostringstream out;
  out << "level " << Quote(level.name);
  if (level.count) out << " count " << *level.count;
  out << "\n";
  for (const Decor& decor : level.decors) {
    out << "decor " << Quote(decor.name);
    if (decor.count) out << " count " << *decor.count;
    out << "\n  database " << Quote(decor.database) << "\n";
    PrintAmbiance(out, decor.ambiance, "  ");
    for (const Scene& scene : decor.scenes) {
      char volume[32];
      // Nine significant digits are enough for a float to parse back to the same value.
      std::snprintf(volume, sizeof volume, "%.9g", double(scene.volume));
      out << "  scene " << Quote(scene.name) << " type " << scene.type << " script " << Quote(scene.script)
          << " volume " << volume;
      if (scene.count) out << " count " << *scene.count;
      out << "\n";
      for (const Item& item : scene.items) {
        out << "    item " << Quote(item.name) << " " << Quote(item.type);
        if (item.size) out << " size " << *item.size;
        // The data are always printed as one hex bytes string, whatever values first built them.
        if (!item.data.empty()) {
          out << " bytes \"";
          for (uint8_t b : item.data) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", b);
            out << hex;
          }
          out << "\"";
        }
        out << "\n";
      }
      if (scene.type != 1) PrintAmbiance(out, scene.ambiance, "    ");
      out << "  end\n";
    }
    out << "end\n";
  }
  return out.str();
}

}  // namespace level_tool
