// The timed texts of one movie. CSubtitles holds the entries in file order
// and answers the text to show at a time; CSrtSubtitles reads the SubRip
// layout: a number line, a time line "h:m:s,ms --> h:m:s,ms", text lines and
// an empty line, lines ending with a carriage return and a line feed.
//
// Times are base x base x hours + base x minutes + seconds + ms / 1000 with
// the list's base time (100 unless set; 60 gives the usual clock). A text
// that begins with '@' stands for the string-table text whose number follows.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class CStringManager;

class CSubtitles {
 public:
  struct Entry {
    float start = 0.0f;
    float end = 0.0f;
    std::string text;
  };

  CSubtitles() = default;
  virtual bool ReadEntry(std::istream& stream, Entry& entry) = 0;
  virtual ~CSubtitles();
  virtual void SetBaseTime(float base) { m_baseTime = base; }

  // Replaces the list by the file's entries (read through the engine's file
  // access, so loose files and archive entries alike).
  bool Read(const char* fileName);
  void Clear();
  void Rewind() { m_current = 0; }
  // The text to show at the time in seconds; the empty text when none. The
  // lookup only moves forward until the next Rewind.
  const std::string& Lookup(float time);

  float GetBaseTime() const { return m_baseTime; }
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  size_t GetCurrentIndex() const { return m_current; }

  // The string tables '@' texts are taken from (not owned; null: none, the
  // texts are then empty).
  static void SetStringManager(const CStringManager* strings);

 protected:
  float TimeOf(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) const;
  static std::string ReplaceStringReference(const std::string& text);

 private:
  size_t m_current = 0;
  std::vector<Entry> m_entries;
  float m_baseTime = 100.0f;
};

class CSrtSubtitles : public CSubtitles {
 public:
  // False when no time line could be read (the end of the data).
  bool ReadEntry(std::istream& stream, Entry& entry) override;
};
