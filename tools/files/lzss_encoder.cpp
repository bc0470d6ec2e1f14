#include "tools/files/lzss_encoder.h"

#include "tools/files/put_le32.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tools {
namespace {

constexpr size_t kWindow = 1024;
constexpr size_t kMaxDistance = kWindow - 1;  // a source further back is overwritten
constexpr size_t kMinMatch = 2;
constexpr size_t kMaxMatch = 17;
constexpr int kMaxChain = 48;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      word_ = (word_ << 1) | ((value >> i) & 1u);
      if (++bits_ == 32) {
        PutLe32(out_, word_);
        word_ = 0;
        bits_ = 0;
      }
    }
  }
  void Flush() {
    if (bits_ > 0) PutLe32(out_, word_ << (32 - bits_));
    word_ = 0;
    bits_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t word_ = 0;
  int bits_ = 0;
};

}  // namespace

std::vector<uint8_t> LzssStore(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return out;
  out.resize(4 + size);
  const uint32_t header = static_cast<uint32_t>(-static_cast<int64_t>(size));
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(header >> (8 * i));
  if (size) std::memcpy(out.data() + 4, data, size);
  return out;
}

std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return {};
  if (size < 17) return LzssStore(data, size);
  std::vector<uint8_t> out;
  out.reserve(size + size / 8 + 16);
  PutLe32(out, static_cast<uint32_t>(size));
  BitWriter bits(out);

  std::vector<int32_t> head(1 << 16, -1);
  std::vector<int32_t> prev(size, -1);
  auto hash = [&](size_t i) { return (static_cast<uint32_t>(data[i]) << 8) | data[i + 1]; };
  auto insert = [&](size_t i) {
    if (i + 1 >= size) return;
    uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int32_t>(i);
  };

  size_t i = 0;
  while (i < size) {
    size_t bestLen = 0, bestSrc = 0;
    if (i + kMinMatch <= size) {
      const size_t limit = std::min(kMaxMatch, size - i);
      int chain = kMaxChain;
      for (int32_t j = head[hash(i)]; j >= 0 && chain-- > 0; j = prev[static_cast<size_t>(j)]) {
        size_t src = static_cast<size_t>(j);
        if (i - src > kMaxDistance) break;
        if (((1 + src) & (kWindow - 1)) == 0) continue;  // position 0 would end the data
        size_t len = 0;
        while (len < limit && data[src + len] == data[i + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestSrc = src;
          if (len == limit) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      bits.Put(0, 1);
      bits.Put(static_cast<uint32_t>((1 + bestSrc) & (kWindow - 1)), 10);
      bits.Put(static_cast<uint32_t>(bestLen - kMinMatch), 4);
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      bits.Put(1, 1);
      bits.Put(data[i], 8);
      insert(i);
      ++i;
    }
  }
  bits.Put(0, 11);  // the end symbol
  bits.Flush();
  return out;
}

}  // namespace tools
