// The small services: key order, machine epsilon, extremes, and the checked
// allocation and file opening that end the run instead of returning failure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/util.h"
#include "support/captured_messages.h"

namespace quavi {
namespace {

// Only blanks, tabs, CR and LF are stripped, and only at the ends; the tab inside "a\tb" stays.
TEST(Trimmed, DropsBlanksTabsAndLineEndsAroundOnly) {
  EXPECT_EQ(trimmed(" \t Netz Nord \r\n"), "Netz Nord");
  EXPECT_EQ(trimmed("a\tb"), "a\tb");
  EXPECT_EQ(trimmed(" \t\r\n"), "");
  EXPECT_EQ(trimmed(""), "");
  // A form feed is no blank here: it stays, and shows in the message.
  EXPECT_EQ(trimmed("\fx "), "\fx");
}

// Right-aligned ids in a field of ten give 9 more leading blanks than 10, and a blank sorts before
// any digit, so byte order puts 9 first; unpadded "10" and "P10" sort before "9" and "P9".
TEST(CompareKeys, FixedWidthIdsSortNumericallyTextsByBytes) {
  char nine[16], ten[16];
  std::snprintf(nine, sizeof nine, "%10ld", 9L);
  std::snprintf(ten, sizeof ten, "%10ld", 10L);
  EXPECT_LT(compare_keys(nine, ten), 0);
  EXPECT_LT(compare_keys("10", "9"), 0);
  EXPECT_LT(compare_keys("P10", "P9"), 0);
  EXPECT_EQ(compare_keys("P1", "P1"), 0);
  EXPECT_GT(compare_keys("\xFC", "z"), 0) << "bytes compare unsigned";
}

// volatile forces each sum to be stored as a double, so 1 + e stays above 1 while 1 + e/2 rounds
// back to 1.
TEST(MachineEpsilon, IsThePowerOfTwoOfDoubles) {
  volatile double e = machine_epsilon();
  EXPECT_EQ(e, 0x1p-52);
  volatile double one_plus = 1.0 + e;
  volatile double one_plus_half = 1.0 + e / 2.0;
  EXPECT_GT(one_plus, 1.0);
  EXPECT_EQ(one_plus_half, 1.0);
}

// When not_first is false the value sets both low and high, so the starting zeros are replaced by
// 3.0 rather than kept as extremes.
TEST(Extremes, FirstValueSetsBoth) {
  double low = 0.0, high = 0.0;
  const double values[] = {3.0, -1.0, 7.0, 7.0, -1.0};
  bool not_first = false;
  for (double v : values) {
    extremes(low, high, not_first, v);
    not_first = true;
  }
  EXPECT_EQ(low, -1.0);
  EXPECT_EQ(high, 7.0);
}

// alloc_zeroed(16, 4) yields 16 × 4 = 64 zeroed bytes; a resize keeps the contents, and a null
// pointer is accepted by both release_block and resize_block.
TEST(Memory, ZeroedResizedAndReleased) {
  auto* block = static_cast<unsigned char*>(alloc_zeroed(16, 4));
  for (int k = 0; k < 64; ++k) EXPECT_EQ(block[k], 0);
  block[0] = 42;
  block = static_cast<unsigned char*>(resize_block(block, 1024));
  EXPECT_EQ(block[0], 42);
  release_block(block);
  release_block(nullptr);
  void* fresh = resize_block(nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  release_block(fresh);
}

using FailureTest = testing::CapturedMessagesTest;

// 2^40 items of 2^40 bytes cannot be met, so the run ends with 18; accounting has only just
// started, so both figures read 0.000.
TEST_F(FailureTest, AllocationThatCannotBeMetEndsWith18) {
  start_memory_accounting(true);
  EXPECT_EQ(exit_code_of([] {
              alloc_zeroed(static_cast<std::size_t>(1) << 40, static_cast<std::size_t>(1) << 40);
            }),
            18);
  EXPECT_EQ(error_text(), "E0018 : (Max:0.000 Min:0.000 KByte) No Memory.  \n");
}

// A failed open ends the run with 28 and a message naming the path and the system's reason.
TEST_F(FailureTest, FileThatCannotBeOpenedEndsWith28) {
  EXPECT_EQ(exit_code_of([] { open_checked("/nonexistent/dir/report.erg", "wt"); }), 28);
  EXPECT_EQ(error_text(), "E0028 : '/nonexistent/dir/report.erg' No such file or directory.  \n");
}

TEST_F(FailureTest, CheckedOpenInTextModeWorks) {
  std::string path = testing::scratch_dir("open") + "/f.txt";
  std::FILE* file = open_checked(path, "wt");
  ASSERT_NE(file, nullptr);
  std::fputs("x\n", file);
  std::fclose(file);
  EXPECT_EQ(testing::read_file(path), "x\n");
}

}  // namespace
}  // namespace quavi
