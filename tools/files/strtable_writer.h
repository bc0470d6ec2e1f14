// Writer of string tables ("STRv02.00.00"): numbered entries of a main text
// and a second text (a dialogue line's voice file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct StringEntry {
  uint32_t key = 0;  // the text's number minus the table's first number
  std::string main;
  std::string second;
  uint32_t extra = 0;  // the record's fourth value, kept by the reader
};

// Records are written in the given order; texts follow in ascending key
// order, each with its terminating zero. A later entry of the same key
// replaces the earlier one's texts but both records are written.
std::vector<uint8_t> BuildStringTable(const std::vector<StringEntry>& entries, uint32_t headerValue = 0);

// Reads a listing: one entry per line, the key, a tab, the main text and
// optionally a tab and the second text; in texts \n, \t and \\ stand for a
// line feed, a tab and a backslash; empty lines and lines starting with #
// are skipped. False, with the line number and the reason in `error`, for a
// line that is not an entry.
bool ParseStringListing(const std::string& text, std::vector<StringEntry>& entries, std::string& error);

}  // namespace tools
