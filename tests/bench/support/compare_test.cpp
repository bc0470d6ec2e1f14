#include "bench/support/compare.h"

#include <gtest/gtest.h>

namespace compare_test {

using bench::Compare;
using bench::Compared;
using bench::Runs;

// A figure's ratio pairs the runs that ran next to each other: a load that
// slowed both runs of one pair does not move it, where the ratio of the two
// medians would.
TEST(CompareTwoPrograms, RatioIsTheMedianOfTheRunsSideBySide) {
  const Runs anchor = {{"hall_frame_ms", {10, 100, 40}}};
  const Runs ours = {{"hall_frame_ms", {12, 90, 100}}};
  const std::vector<Compared> figures = Compare(anchor, ours);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].name, "hall_frame_ms");
  EXPECT_DOUBLE_EQ(figures[0].anchor, 40);
  EXPECT_DOUBLE_EQ(figures[0].ours, 90);
  EXPECT_DOUBLE_EQ(figures[0].ratio, 1.2);  // 12/10, 90/100, 100/40
}

// Every figure is paired with the anchor's figure of the same name, and one
// that only a program gave is left out rather than set against another.
TEST(CompareTwoPrograms, FiguresArePairedByName) {
  const Runs anchor = {{"a_ms", {2, 2, 2}}, {"b_ms", {4, 4, 4}}, {"old_ms", {1, 1, 1}}};
  const Runs ours = {{"b_ms", {1, 1, 1}}, {"a_ms", {3, 3, 3}}, {"new_ms", {5, 5, 5}}};
  const std::vector<Compared> figures = Compare(anchor, ours);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].name, "a_ms");
  EXPECT_DOUBLE_EQ(figures[0].ratio, 1.5);
  EXPECT_EQ(figures[1].name, "b_ms");
  EXPECT_DOUBLE_EQ(figures[1].ratio, 0.25);
}

// A run whose anchor figure is zero (a change the main thread did no timed
// work in) has no ratio: the others give it, and none gives 0.
TEST(CompareTwoPrograms, RunsWithoutAnAnchorFigureHaveNoRatio) {
  const struct {
    std::vector<double> anchor, ours;
    double ratio;
  } cases[] = {
      {{0, 2, 4}, {5, 3, 8}, 2},      // 3/2 and 8/4: the upper of the two
      {{0, 0, 0}, {1, 2, 3}, 0},      // no ratio at all
      {{2, 4}, {4, 8, 100}, 2},       // a run of ours without its anchor's
  };
  for (const auto& c : cases) {
    const std::vector<Compared> figures = Compare({{"x", c.anchor}}, {{"x", c.ours}});
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_DOUBLE_EQ(figures[0].ratio, c.ratio) << "anchor " << ::testing::PrintToString(c.anchor);
  }
}

}  // namespace compare_test
