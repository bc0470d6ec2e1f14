// Input streams over archive entries, for readers that parse files through
// the standard stream interface.
#pragma once

#include "engine/files/bigfile.h"

#include <istream>
#include <streambuf>

// A read-only stream buffer over one entry of an archive. Positions count
// the entry's bytes from its start. Writing always fails.
class CBigFileStreamBuf : public std::streambuf {
 public:
  explicit CBigFileStreamBuf(CBigFile* archive) : archive_(archive) {}
  ~CBigFileStreamBuf() override;
  CBigFileStreamBuf(const CBigFileStreamBuf&) = delete;
  CBigFileStreamBuf& operator=(const CBigFileStreamBuf&) = delete;

  // Opens the entry in binary mode when the mode holds the binary flag,
  // else in text mode; null when an entry is open already or none exists.
  CBigFileStreamBuf* open(const char* name, std::ios::openmode mode);
  bool is_open() const { return entry_ > 0; }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* buffer, std::streamsize count) override;
  int_type pbackfail(int_type c) override;
  int_type overflow(int_type c) override;
  pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override;
  pos_type seekpos(pos_type position, std::ios::openmode which) override;
  std::streambuf* setbuf(char* buffer, std::streamsize size) override;
  int sync() override;

 private:
  // The entry's position of the next character handed out.
  int64_t Position();
  pos_type SeekTo(int64_t target);

  CBigFile* archive_;
  int32_t entry_ = -1;
  bool ownsEntry_ = false;
  char buffer_[4096];
};

// An input stream that owns its stream buffer over an archive entry.
class CBigFileIStream : public std::istream {
 public:
  explicit CBigFileIStream(CBigFile* archive) : std::istream(nullptr), buf_(archive) { rdbuf(&buf_); }
  CBigFileStreamBuf* streambuf() { return &buf_; }

 private:
  CBigFileStreamBuf buf_;
};
