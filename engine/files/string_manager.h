// CStringManager: the texts the player reads, addressed by number and loaded
// from localised string tables.
//
// String-table file (32-bit little-endian integers):
//   0   12  magic "STRv02.00.00"
//   12   4  a value kept but not interpreted
//   16   4  record count n
//   20  16n records {key, second-text length, main-text length, kept value}
//   then, for every distinct key in ascending order, the second text and the
//   main text, each its length in bytes with a terminating zero counted.
// A key is the text's number minus its table's first number; a later record
// of the same key gives the lengths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFileManager;

class CStringManager {
 public:
  struct TableDesc {
    const char* fileName;
    uint32_t first;
    uint32_t last;
  };

  explicit CStringManager(CFileManager* files) : files_(files) {}
  virtual ~CStringManager();

  // Loads the file (through the file manager) as a new table at the end of
  // the list; false, and nothing added, when it cannot be read whole.
  bool AddTable(const TableDesc& table);
  // The main text; "" for number 0, for a number no table's range holds and
  // for a key missing from the first table whose range holds the number.
  const char* GetString(uint32_t number) const;
  // Both texts; false when no table's range holds the number or the key is
  // missing. Number 0 is looked up like any other.
  bool GetStrings(uint32_t number, std::string& main, std::string& second) const;
  bool HasSecondText(uint32_t number) const;
  void Clear();
  uint32_t GetHeaderValue() const { return headerValue_; }
  size_t GetTableCount() const { return tables_.size(); }

 private:
  struct Entry {
    uint32_t kept = 0;
    uint32_t mainLength = 0;
    uint32_t secondLength = 0;
    std::string second;
    std::string main;
  };
  struct Table {
    std::string fileName;
    uint32_t first = 0;
    uint32_t last = 0;
    std::map<uint32_t, Entry> entries;
  };
  const Entry* Find(uint32_t number) const;

  CFileManager* files_;
  uint32_t headerValue_ = 0;
  std::vector<Table> tables_;
};
