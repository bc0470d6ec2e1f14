#include "engine/render/color.h"

#include <gtest/gtest.h>

TEST(Rectangle, BothConstructorsStoreTheSameFields) {
  const CRectangle fields(0, 479, 639, 0);
  const CRectangle screen = CRectangle::FromLTRB(0, 0, 639, 479);
  EXPECT_EQ(fields, screen);
  EXPECT_EQ(screen.top, 0);
  EXPECT_EQ(screen.bottom, 479);
  EXPECT_EQ(screen.right, 639);
  EXPECT_EQ(screen.left, 0);
  EXPECT_EQ(screen.Width(), 640);
  EXPECT_EQ(screen.Height(), 480);

  const CRectangle odd = CRectangle::FromLTRB(1, 2, 3, 4);
  EXPECT_EQ(odd, CRectangle(2, 4, 3, 1));
}

TEST(Colour, WordToFloatsAndScaling) {
  struct Case {
    uint32_t word;
    CColor expected;
  } cases[] = {
      {0xFF000000, {0.0f, 0.0f, 0.0f, 1.0f}},
      {0x00FFFFFF, {1.0f, 1.0f, 1.0f, 0.0f}},
      {0x80FF0000, {1.0f, 0.0f, 0.0f, 128 * 0.003921569f}},
      {0x00010203, {1 * 0.003921569f, 2 * 0.003921569f, 3 * 0.003921569f, 0.0f}},
  };
  for (const Case& c : cases) {
    const CColor colour(CColor32{c.word});
    EXPECT_FLOAT_EQ(colour.red, c.expected.red) << std::hex << c.word;
    EXPECT_FLOAT_EQ(colour.green, c.expected.green) << std::hex << c.word;
    EXPECT_FLOAT_EQ(colour.blue, c.expected.blue) << std::hex << c.word;
    EXPECT_FLOAT_EQ(colour.alpha, c.expected.alpha) << std::hex << c.word;
  }
  const CColor half = CColor(1.0f, 0.5f, 0.25f, 1.0f) * 0.5f;
  EXPECT_EQ(half, CColor(0.5f, 0.25f, 0.125f, 0.5f));

  CColor same(0.1f, 0.2f, 0.3f, 0.4f);
  const CColor& alias = same;
  same = alias;
  EXPECT_EQ(same, CColor(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST(Colour, PackedConstructorClampsEachComponent) {
  EXPECT_EQ(uint32_t(CColor32(255, 0, 0, 255)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(CColor32(255, 255, 255, 255)), 0xFFFFFFFFu);
  EXPECT_EQ(uint32_t(CColor32(300, 1000, 2, 256)), 0xFFFFFF02u);
  EXPECT_EQ(uint32_t(CColor32(0x12, 0x34, 0x56, 0x78)), 0x78123456u);
}
