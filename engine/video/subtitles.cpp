#include "engine/video/subtitles.h"

#include "engine/base/log.h"
#include "engine/files/string_manager.h"
#include "engine/video/video_files.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>

namespace {
std::atomic<const CStringManager*> g_strings{nullptr};

// A line up to its line feed, without its carriage return. A line that ends
// with a bare line feed keeps its last character.
bool ReadLine(std::istream& stream, std::string& line) {
  if (!std::getline(stream, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void Skip(std::istream& stream, int count) {
  for (int i = 0; i < count; ++i) stream.get();
}
}  // namespace

CSubtitles::~CSubtitles() { Clear(); }

void CSubtitles::SetStringManager(const CStringManager* strings) { g_strings = strings; }

void CSubtitles::Clear() {
  m_entries.clear();
  m_current = 0;
}

float CSubtitles::TimeOf(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) const {
  return m_baseTime * m_baseTime * static_cast<float>(hours) + m_baseTime * static_cast<float>(minutes) +
         static_cast<float>(seconds) + static_cast<float>(milliseconds) * 0.001f;
}

std::string CSubtitles::ReplaceStringReference(const std::string& text) {
  if (text.empty() || text[0] != '@') return text;
  const long number = std::strtol(text.c_str() + 1, nullptr, 10);
  const CStringManager* strings = g_strings.load();
  std::string result = strings ? strings->GetString(static_cast<uint32_t>(number)) : "";
  result += "\r\n";
  return result;
}

bool CSubtitles::Read(const char* fileName) {
  Clear();
  CVideoFileAccess* files = GetVideoFileAccess();
  int32_t handle = 0;
  if (!fileName || !files->Open(&handle, fileName, "rb")) return false;
  const int64_t size = files->GetSize(handle);
  std::unique_ptr<char[]> buffer(size > 0 ? new (std::nothrow) char[static_cast<size_t>(size)] : nullptr);
  const int64_t got = size > 0 && buffer ? files->Read(handle, buffer.get(), static_cast<uint32_t>(size)) : 0;
  if (size < 0 || (size > 0 && (!buffer || got < size))) {
    LogMessage("Error reading Subtitle file");
    files->Close(handle);
    return false;
  }
  files->Close(handle);

  std::istringstream stream(std::string(buffer.get(), buffer.get() + (size > 0 ? size : 0)));
  while (stream.good() && stream.tellg() < size) {
    Entry entry;
    if (!ReadEntry(stream, entry)) break;
    m_entries.push_back(std::move(entry));
  }
  Rewind();
  return true;
}

const std::string& CSubtitles::Lookup(float time) {
  static const std::string empty;
  if (m_current >= m_entries.size()) return empty;
  const Entry& entry = m_entries[m_current];
  if (entry.start < time && time < entry.end) return entry.text;
  while (m_current < m_entries.size() && m_entries[m_current].end < time) ++m_current;
  return empty;
}

bool CSrtSubtitles::ReadEntry(std::istream& stream, Entry& entry) {
  std::string line;
  if (!ReadLine(stream, line)) return false;  // the number line
  int32_t h1 = 0, m1 = 0, s1 = 0, ms1 = 0, h2 = 0, m2 = 0, s2 = 0, ms2 = 0;
  stream >> h1;
  Skip(stream, 1);
  stream >> m1;
  Skip(stream, 1);
  stream >> s1;
  Skip(stream, 1);
  stream >> ms1;
  Skip(stream, 5);  // the arrow
  stream >> h2;
  Skip(stream, 1);
  stream >> m2;
  Skip(stream, 1);
  stream >> s2;
  Skip(stream, 1);
  stream >> ms2;
  if (stream.fail()) return false;
  ReadLine(stream, line);  // the rest of the time line

  std::string text;
  // The text lines up to the empty line (or the end of the data).
  if (ReadLine(stream, line) && !line.empty()) {
    text = line;
    while (ReadLine(stream, line) && !line.empty()) {
      text += "\r\n";
      text += line;
    }
  }
  entry.text = ReplaceStringReference(text);
  entry.start = TimeOf(h1, m1, s1, ms1);
  entry.end = TimeOf(h2, m2, s2, ms2);
  // A stream that ran out inside the text keeps this entry; the next read
  // then ends the list.
  if (stream.eof()) stream.clear(std::ios::eofbit);
  return true;
}
