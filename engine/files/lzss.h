// LZSS coding of archive entries.
//
// Coded data: a signed 32-bit little-endian length L, then, when L >= 0,
// 32-bit little-endian code words read from bit 31 down, the bit string
// running on into the next word; when L < 0, the -L content bytes stored as
// they are. Symbols: 1 + 8 bits is a literal byte; 0 + 10-bit window
// position P + 4-bit count N copies N + 2 bytes from P; 0 + ten 0 bits ends
// the data. The window is 1024 bytes; its write position starts at 1.
//
// CLzssStream decodes in pieces through a buffer callback, so that an entry
// can be read and sought like a plain file; CPackedEntryReader binds one
// codec to an entry of an archive file. Encoding lives with the data tools.
#pragma once

#include "platform/win32/msvcrt_stdio.h"

#include <cstdint>
#include <vector>

class CLzssStream {
 public:
  // Results: 0 or more for success; these codes for failures.
  enum : int32_t {
    kBadInitValue = -1,       // Init was given a value other than 10000
    kNoMemory = -2,           // the window could not be allocated
    kNoCallback = -3,         // a callback that the operation needs is not set
    kNotDecompressing = -4,   // reading or seeking on a codec that is not decompressing
    kNotCompressing = -5,     // writing on a codec that is decompressing
    kNotStarted = -6,         // not started, or Start on a started codec
    kBufferTooSmall = -7,     // SetCallbacks with a buffer size under 17
    kNoBuffer = -8,           // the buffer callback returned no buffer
    kDataEnded = -9,          // the data ended before its length was produced
  };
  enum Direction : int32_t { kCompress = 0, kDecompress = 1, kStored = 2, kStoreSmall = 3 };

  // Fills and returns a buffer of up to `requested` bytes of the stream,
  // setting *supplied to the count it holds (fewer at the end of the data);
  // null when it has none.
  using BufferCallback = const uint8_t* (*)(int32_t requested, int32_t* supplied, void* user);
  // Moves the stream to `offset` bytes from its start.
  using SeekCallback = void (*)(int32_t offset, void* user);

  CLzssStream() = default;
  CLzssStream(const CLzssStream&) = delete;
  CLzssStream& operator=(const CLzssStream&) = delete;
  ~CLzssStream() { Release(); }

  int32_t Init(int32_t value);
  int32_t SetCallbacks(BufferCallback buffer, SeekCallback seek, int32_t bufferSize, void* user);
  // Decompressing (1): reads the header and returns the content length.
  // Compressing (0) is not offered by this codec: kNotCompressing.
  int32_t Start(int32_t direction);
  // Produces count bytes (out may be null to skip them); returns the number
  // still missing (0 when all were produced: also when the content ends
  // first, the rest is missing), or a negative code.
  int32_t ReadData(uint8_t* out, int32_t count);
  // Origin 0: from the start; 1: from the position; 2: backwards from the
  // end. Returns the new decoded position, or a negative code. Targets are
  // clamped to 0..length.
  int32_t SeekData(int32_t offset, int32_t origin);
  int32_t WriteData(const uint8_t* data, int32_t count);
  int32_t Finish();
  void Release();

  bool IsStarted() const { return started_; }
  int32_t GetPosition() const { return static_cast<int32_t>(position_); }
  int32_t GetLength() const { return static_cast<int32_t>(length_); }

 private:
  int32_t Refill(int64_t missing);
  int32_t Decode(uint8_t* out, int64_t count, int64_t* produced);
  int32_t CopyStored(uint8_t* out, int64_t count, int64_t* produced);

  std::vector<uint8_t> window_;
  bool initialised_ = false;
  int32_t direction_ = kDecompress;
  bool started_ = false;
  BufferCallback bufferCb_ = nullptr;
  SeekCallback seekCb_ = nullptr;
  int32_t bufferSize_ = 0;
  void* user_ = nullptr;
  // Bit reader: the unread bits of the words fetched so far, top-aligned.
  uint64_t acc_ = 0;
  int32_t bits_ = 0;
  const uint8_t* in_ = nullptr;
  int32_t inLeft_ = 0;
  uint32_t writePos_ = 1;
  int32_t matchLeft_ = 0;  // bytes of an interrupted match still to copy
  uint32_t matchSrc_ = 0;
  int64_t length_ = 0;
  int64_t position_ = 0;
};

// One codec reading a packed entry of an archive file through a stream of its
// own on a duplicate of the archive file's descriptor.
class CPackedEntryReader {
 public:
  CPackedEntryReader() = default;
  CPackedEntryReader(const CPackedEntryReader&) = delete;
  CPackedEntryReader& operator=(const CPackedEntryReader&) = delete;
  ~CPackedEntryReader() { Close(); }

  // The entry starts at the shared stream's position. Direction 1 reads;
  // writing (0) is not offered. False on any failure.
  bool Open(win32::FILE* shared, int32_t direction);
  // True when all count bytes were produced.
  bool Read(uint8_t* buffer, int32_t count);
  int32_t Seek(int32_t offset, int32_t origin);
  int32_t Tell() const;
  int32_t GetLength() const { return codec_.GetLength(); }
  void Close();

 private:
  static const uint8_t* OnBuffer(int32_t requested, int32_t* supplied, void* user);
  static void OnSeek(int32_t offset, void* user);

  CLzssStream codec_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;
  win32::FILE* own_ = nullptr;
};
