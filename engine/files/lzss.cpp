#include "engine/files/lzss.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "engine/base/byte_order.h"

namespace {
constexpr int32_t kInitValue = 10000;
constexpr uint32_t kWindowMask = 1023;
constexpr int32_t kLongestSymbol = 15;  // 0 + 10-bit position + 4-bit count
}  // namespace

int32_t CLzssStream::Init(int32_t value) {
  if (value != kInitValue) return kBadInitValue;
  window_.assign(kWindowMask + 1, 0);
  initialised_ = true;
  return 0;
}

int32_t CLzssStream::SetCallbacks(BufferCallback buffer, SeekCallback seek, int32_t bufferSize, void* user) {
  if (bufferSize < 17) return kBufferTooSmall;
  bufferCb_ = buffer;
  seekCb_ = seek;
  bufferSize_ = bufferSize;
  user_ = user;
  return 0;
}

int32_t CLzssStream::Start(int32_t direction) {
  if (direction == kCompress) return kNotCompressing;
  if (direction != kDecompress) return kNotDecompressing;
  if (started_) return kNotStarted;
  if (!bufferCb_) return kNoCallback;
  if (!initialised_) return kNoMemory;
  started_ = true;
  int32_t supplied = 0;
  const uint8_t* buf = bufferCb_(8, &supplied, user_);
  if (!buf) return kNoBuffer;
  supplied = std::clamp(supplied, 0, 8);
  if (supplied < 4) return kDataEnded;
  const int32_t header = static_cast<int32_t>(LoadLe32(buf));
  if (header == std::numeric_limits<int32_t>::min()) return kDataEnded;  // no such length
  std::fill(window_.begin(), window_.end(), 0);  // never-written positions read as 0
  writePos_ = 1;
  matchLeft_ = 0;
  matchSrc_ = 0;
  position_ = 0;
  acc_ = 0;
  bits_ = 0;
  if (header < 0) {
    direction_ = kStored;
    length_ = -static_cast<int64_t>(header);
    in_ = buf + 4;
    inLeft_ = supplied - 4;
  } else {
    direction_ = kDecompress;
    length_ = header;
    if (supplied == 8) {
      acc_ = static_cast<uint64_t>(LoadLe32(buf + 4)) << 32;
      bits_ = 32;
    }
    in_ = nullptr;
    inLeft_ = 0;
  }
  return static_cast<int32_t>(length_);
}

// Takes a new input block sized from the bytes still wanted.
int32_t CLzssStream::Refill(int64_t missing) {
  if (!bufferCb_) return kNoCallback;
  int64_t want = std::min<int64_t>(bufferSize_, 4 * (missing / 4) + 4);
  int32_t supplied = 0;
  const uint8_t* buf = bufferCb_(static_cast<int32_t>(want), &supplied, user_);
  if (!buf) return kNoBuffer;
  in_ = buf;
  inLeft_ = std::clamp<int32_t>(supplied, 0, static_cast<int32_t>(want));
  return 0;
}

int32_t CLzssStream::CopyStored(uint8_t* out, int64_t count, int64_t* produced) {
  int64_t done = 0;
  while (done < count) {
    if (inLeft_ <= 0) {
      if (int32_t rc = Refill(count - done); rc < 0) return rc;
      if (inLeft_ <= 0) return kDataEnded;
    }
    int64_t n = std::min<int64_t>(inLeft_, count - done);
    if (out) std::memcpy(out + done, in_, static_cast<size_t>(n));
    in_ += n;
    inLeft_ -= static_cast<int32_t>(n);
    done += n;
    position_ += n;
  }
  *produced = done;
  return 0;
}

int32_t CLzssStream::Decode(uint8_t* out, int64_t count, int64_t* produced) {
  uint8_t* const win = window_.data();
  uint64_t acc = acc_;
  int32_t bits = bits_;
  uint32_t w = writePos_;
  int64_t done = 0;
  int32_t rc = 0;
  while (done < count) {
    if (matchLeft_ > 0) {
      // Byte by byte: a match may repeat bytes it has just produced.
      int64_t n = std::min<int64_t>(matchLeft_, count - done);
      uint32_t src = matchSrc_;
      for (int64_t i = 0; i < n; ++i) {
        uint8_t b = win[src];
        win[w] = b;
        src = (src + 1) & kWindowMask;
        w = (w + 1) & kWindowMask;
        if (out) out[done + i] = b;
      }
      matchSrc_ = src;
      matchLeft_ -= static_cast<int32_t>(n);
      done += n;
      continue;
    }
    // Make the longest symbol available; at the end of the data the symbol
    // may be shorter, so missing bits read as 0 and are checked after it.
    bool shortData = false;
    while (bits < kLongestSymbol) {
      if (inLeft_ < 4) {
        if (inLeft_ > 0) {  // a partial word can only be the end of the data
          inLeft_ = 0;
          shortData = true;
          break;
        }
        if ((rc = Refill(count - done)) < 0) goto leave;
        if (inLeft_ < 4) {
          shortData = true;
          break;
        }
      }
      acc |= static_cast<uint64_t>(LoadLe32(in_)) << (32 - bits);
      bits += 32;
      in_ += 4;
      inLeft_ -= 4;
    }
    int32_t used;
    if (acc >> 63) {
      uint8_t b = static_cast<uint8_t>(acc >> 55);
      used = 9;
      if (shortData && used > bits) {
        rc = kDataEnded;
        goto leave;
      }
      win[w] = b;
      w = (w + 1) & kWindowMask;
      if (out) out[done] = b;
      ++done;
    } else {
      uint32_t p = static_cast<uint32_t>(acc >> 53) & kWindowMask;
      if (p == 0) {  // the end symbol, with bytes still wanted
        rc = kDataEnded;
        goto leave;
      }
      used = kLongestSymbol;
      if (shortData && used > bits) {
        rc = kDataEnded;
        goto leave;
      }
      matchLeft_ = static_cast<int32_t>((acc >> 49) & 0xF) + 2;
      matchSrc_ = p;
    }
    acc <<= used;
    bits -= used;
  }
leave:
  acc_ = acc;
  bits_ = bits;
  writePos_ = w;
  position_ += done;
  *produced = done;
  return rc;
}

int32_t CLzssStream::ReadData(uint8_t* out, int32_t count) {
  if (direction_ != kDecompress && direction_ != kStored) return kNotDecompressing;
  if (!started_) return kNotStarted;
  if (count <= 0) return 0;
  const int64_t wanted = std::min<int64_t>(count, length_ - position_);
  int64_t produced = 0;
  int32_t rc = direction_ == kStored ? CopyStored(out, wanted, &produced) : Decode(out, wanted, &produced);
  if (rc < 0) return rc;
  return static_cast<int32_t>(count - produced);
}

int32_t CLzssStream::SeekData(int32_t offset, int32_t origin) {
  if (direction_ != kDecompress && direction_ != kStored) return kNotDecompressing;
  if (!started_) return kNotStarted;
  int64_t distance;
  switch (origin) {
    case 0: distance = static_cast<int64_t>(offset) - position_; break;
    case 1: distance = offset; break;
    case 2: distance = length_ - offset - position_; break;
    default: return static_cast<int32_t>(position_);
  }
  int64_t target = std::clamp<int64_t>(position_ + distance, 0, length_);
  if (target < position_) {
    if (!seekCb_) return kNoCallback;
    seekCb_(0, user_);
    started_ = false;
    if (int32_t rc = Start(kDecompress); rc < 0) return rc;
  }
  while (position_ < target) {
    int64_t step = std::min<int64_t>(target - position_, 1 << 20);
    int64_t produced = 0;
    int32_t rc = direction_ == kStored ? CopyStored(nullptr, step, &produced) : Decode(nullptr, step, &produced);
    if (rc < 0) return rc;
  }
  return static_cast<int32_t>(position_);
}

int32_t CLzssStream::WriteData(const uint8_t*, int32_t) {
  return direction_ == kCompress ? kNotStarted : kNotCompressing;
}

int32_t CLzssStream::Finish() {
  started_ = false;
  in_ = nullptr;
  inLeft_ = 0;
  return 0;
}

void CLzssStream::Release() {
  window_.clear();
  window_.shrink_to_fit();
  initialised_ = false;
  started_ = false;
}

// ---- CPackedEntryReader ------------------------------------------------

namespace {
constexpr int32_t kInputBufferSize = 16384;
}

const uint8_t* CPackedEntryReader::OnBuffer(int32_t requested, int32_t* supplied, void* user) {
  auto* self = static_cast<CPackedEntryReader*>(user);
  size_t n = std::clamp<int32_t>(requested, 0, kInputBufferSize);
  *supplied = n ? static_cast<int32_t>(win32::fread(self->buffer_.data(), 1, n, self->own_)) : 0;
  return self->buffer_.data();
}

void CPackedEntryReader::OnSeek(int32_t offset, void* user) {
  auto* self = static_cast<CPackedEntryReader*>(user);
  win32::fseek(self->own_, static_cast<LONG>(self->start_ + offset), SEEK_SET);
}

bool CPackedEntryReader::Open(win32::FILE* shared, int32_t direction) {
  if (!shared || direction != CLzssStream::kDecompress || own_) return false;
  start_ = win32::ftell(shared);
  if (start_ < 0) return false;
  int fd = win32::_dup(win32::_fileno(shared));
  if (fd < 0) return false;
  own_ = win32::_fdopen(fd, "rb");
  if (!own_) {
    ::close(fd);
    return false;
  }
  if (win32::fseek(own_, static_cast<LONG>(start_), SEEK_SET) != 0 || codec_.Init(10000) < 0) {
    Close();
    return false;
  }
  buffer_.assign(kInputBufferSize, 0);
  if (codec_.SetCallbacks(&OnBuffer, &OnSeek, kInputBufferSize, this) < 0 ||
      codec_.Start(CLzssStream::kDecompress) < 0) {
    Close();
    return false;
  }
  return true;
}

bool CPackedEntryReader::Read(uint8_t* buffer, int32_t count) {
  if (!own_) return false;
  return codec_.ReadData(buffer, count) == 0;
}

int32_t CPackedEntryReader::Seek(int32_t offset, int32_t origin) {
  if (!own_) return CLzssStream::kNotStarted;
  return codec_.SeekData(offset, origin);
}

int32_t CPackedEntryReader::Tell() const {
  return codec_.IsStarted() ? codec_.GetPosition() : CLzssStream::kNotStarted;
}

void CPackedEntryReader::Close() {
  codec_.Finish();
  codec_.Release();
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (own_) {
    win32::fclose(own_);
    own_ = nullptr;
  }
}
