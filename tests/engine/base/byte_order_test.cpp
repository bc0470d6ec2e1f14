#include "engine/base/byte_order.h"

#include <gtest/gtest.h>

namespace {

// Fields are read at any offset, low byte first, high bits kept unsigned.
TEST(ByteOrder, ReadsAndWritesLowByteFirst) {
  uint8_t bytes[7] = {0xAA, 0x78, 0x56, 0x34, 0xF2, 0xBB, 0xCC};
  EXPECT_EQ(LoadLe32(bytes + 1), 0xF2345678u);
  EXPECT_EQ(LoadLe16(bytes + 3), 0xF234u);

  uint8_t out[7] = {};
  StoreLe32(out + 1, 0xF2345678u);
  StoreLe16(out + 5, 0xCCBBu);
  EXPECT_EQ(out[0], 0);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(out[i], bytes[i]) << i;
}

}  // namespace
