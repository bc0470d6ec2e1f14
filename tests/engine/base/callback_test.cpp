#include "engine/base/callback.h"

#include <gtest/gtest.h>

namespace {

int32_t Twice(int x) { return 2 * x; }
int32_t Negate(int x) { return -x; }

TEST(Callback, HoldersOwnClonesOfWhatIsAssigned) {
  CFunctionCallback<int> twice(Twice);
  CCallbackHolder<int> holder;
  EXPECT_FALSE(holder);
  EXPECT_EQ(holder.Call(4), 0);  // an empty holder calls nothing

  holder = twice;
  ASSERT_TRUE(holder);
  EXPECT_NE(holder.Get(), &twice);  // a clone, not the argument itself
  EXPECT_EQ(holder.Call(4), 8);

  CCallbackHolder<int> copy(holder);
  EXPECT_NE(copy.Get(), holder.Get());
  EXPECT_EQ(copy.Call(5), 10);

  CCallback<int>* before = holder.Get();
  holder = holder;  // self-assignment keeps the callback
  EXPECT_EQ(holder.Get(), before);
  holder = holder.Get();
  EXPECT_EQ(holder.Get(), before);

  holder = CFunctionCallback<int>(Negate);  // the old one is freed (ASan checks)
  EXPECT_EQ(holder.Call(3), -3);

  copy = static_cast<const CCallback<int>*>(nullptr);  // a null source empties
  EXPECT_FALSE(copy);
  holder = copy;
  EXPECT_FALSE(holder);
}

}  // namespace
