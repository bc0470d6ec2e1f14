// Libraries opened at their first call: not mapped before it, the same
// function for every caller and thread, and a missing library or function
// said once on standard error while its callers get the missing answer.
#include "platform/win32/lazy_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Libraries of the program's own set that this test program does not link,
// one for each test that opens one: an opened library stays open for the
// process, so a test that shows it unmapped before its first call must be
// the only one to open it.
constexpr const char* kPresent = "libxvidcore.so.4";
constexpr const char* kOtherPresent = "libvorbisfile.so.3";
constexpr const char* kMissing = "liborvex-no-such-library.so.7";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LazyLibrary, OpensAtTheFirstCallAndGivesOneFunctionToEveryThread) {
  // Run again in one process (--gtest_repeat), it finds the library its
  // first run opened: that run showed what there is to show.
  static bool ranBefore = false;
  if (std::exchange(ranBefore, true)) GTEST_SKIP() << kPresent << " stays open from this test's earlier run";
  void* before = dlopen(kPresent, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_EQ(before, nullptr) << kPresent << " is linked to the test or opened by another: pick another library";
  win32::LazyLibrary library(kPresent, "the test");
  std::vector<void*> found(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i)
    threads.emplace_back([&library, &found, i] { found[i] = library.Function("xvid_decore"); });
  for (std::thread& t : threads) t.join();
  void* after = dlopen(kPresent, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(after, nullptr);
  void* direct = dlsym(after, "xvid_decore");
  dlclose(after);
  EXPECT_NE(direct, nullptr);
  for (void* f : found) EXPECT_EQ(f, direct);
  EXPECT_TRUE(library.Available());
}

TEST(LazyLibrary, AMissingLibraryOrFunctionIsSaidOnceAndGivesNothing) {
  testing::internal::CaptureStderr();
  win32::LazyLibrary missing(kMissing, "the missing feature");
  EXPECT_FALSE(missing.Available());
  EXPECT_EQ(missing.Function("anything"), nullptr);
  EXPECT_EQ(missing.Function("anything_else"), nullptr);
  win32::LazyLibrary present(kOtherPresent, "the present feature");
  EXPECT_EQ(present.Function("no_such_function_here"), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(said, kMissing), 1u) << said;
  EXPECT_NE(said.find("the missing feature"), std::string::npos) << said;
  EXPECT_EQ(Count(said, "no_such_function_here"), 1u) << said;
  EXPECT_TRUE(present.Available());
}

win32::LazyLibrary g_missingForCalls(kMissing, "the forwarded calls");

}  // namespace

// A forwarded function whose library is missing answers what its callers
// take for failure, and one without a result does nothing.
ORVEX_LAZY_CALL(g_missingForCalls, int, orvex_test_forwarded_count, (int start, const char* text), (start, text), -7)
ORVEX_LAZY_VOID_CALL(g_missingForCalls, orvex_test_forwarded_nothing, (int* out), (out))

TEST(LazyLibrary, ForwardedCallsToAMissingLibraryGiveTheMissingAnswer) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(orvex_test_forwarded_count(3, "x"), -7);
  EXPECT_EQ(orvex_test_forwarded_count(4, "y"), -7);
  int untouched = 5;
  orvex_test_forwarded_nothing(&untouched);
  EXPECT_EQ(untouched, 5);
  // Said once for the process: a run again in one process (--gtest_repeat)
  // hears nothing more.
  static bool saidBefore = false;
  EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), kMissing), std::exchange(saidBefore, true) ? 0u : 1u);
}
