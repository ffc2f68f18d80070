// The record file: header bytes, the batch numbering (derived by hand), the cache ring's two
// flushes, round trips under cache pressure, the file limit and the record-size check.
#include "store/ndx/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace quavi {
namespace {

using testing::ends_run_with;
using testing::read_file;

std::int32_t word(const std::string& bytes, std::size_t at) {
  std::int32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

struct Record80 {
  char text[80];
};

Record80 record_of(int i) {
  Record80 r{};
  std::snprintf(r.text, sizeof r.text, "record %d", i);
  return r;
}

class RecordTest : public testing::StoreTest {
 protected:
  void TearDown() override {
    for (int file : opened_) record_close(file);
    for (const std::string& name : names_) std::remove(name.c_str());
    testing::StoreTest::TearDown();
  }
  int open(const std::string& name, int size = 80, int cache = 10) {
    std::string file = path(name);
    int number = record_create(file, size, cache, true);
    if (number >= 0) opened_.push_back(number);
    names_.push_back(file);
    return number;
  }
  void close(int file) {
    record_close(file);
    opened_.erase(std::find(opened_.begin(), opened_.end(), file));
  }
  // As the table layer does: every insertion is a generation of its own.
  long append(int file, const Record80& r) {
    record_advance_generation();
    return record_append(file, &r);
  }
  std::vector<int> opened_;
  std::vector<std::string> names_;
};

// Header of 24 bytes, so the first batch of ten 80-byte records spans 24 .. 24 + 9 * 80 = 744
// and is handed out from the top: 744, 664, ..., 24. The eleventh append starts a batch at the
// end of the file, 824, whose top record is 824 + 9 * 80 = 1544.
TEST_F(RecordTest, BatchNumberingAndHeader) {
  int file = open("NUMBERS.DAT");
  ASSERT_GE(file, 0);
  std::vector<long> numbers;
  for (int i = 0; i < 11; ++i) numbers.push_back(append(file, record_of(i)));
  EXPECT_EQ(numbers, (std::vector<long>{744, 664, 584, 504, 424, 344, 264, 184, 104, 24, 1544}));
  EXPECT_EQ(record_free_head(file), 1464);
  close(file);
  EXPECT_EQ(record_generation(), 0u);  // the last file closed
  std::string bytes = read_file(path("NUMBERS.DAT"));
  ASSERT_EQ(bytes.size(), 24u + 20u * 80u);
  EXPECT_EQ(bytes.substr(0, 8), path("NUMBERS.DAT").substr(0, 8));
  EXPECT_EQ(word(bytes, 8), -1);
  EXPECT_EQ(word(bytes, 12), -1);
  EXPECT_EQ(word(bytes, 16), -1);
  EXPECT_EQ(word(bytes, 20), 1464);  // free head after close
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(bytes.c_str() + numbers[i], record_of(i).text);
  // The free list of the second batch: 1464 -> 1384 -> ... -> 824 -> -1.
  for (long at = 1464; at > 824; at -= 80) EXPECT_EQ(word(bytes, at), at - 80);
  EXPECT_EQ(word(bytes, 824), -1);
}

// Ten records written in one generation fill the cache of ten. The eleventh finds no empty
// entry: the first flush keeps all ten (current generation), the generation advances and the
// second flush writes all ten to the file and empties the ring.
TEST_F(RecordTest, EleventhWriteOfOneGenerationFlushesTwice) {
  int file = open("RING.DAT");
  std::vector<long> numbers;
  for (int i = 0; i < 20; ++i) numbers.push_back(append(file, record_of(i)));
  record_advance_generation();
  ASSERT_TRUE(record_flush_all());  // older generations go to the file; nothing was current
  record_advance_generation();
  for (int i = 0; i < 10; ++i) {
    Record80 r = record_of(100 + i);
    ASSERT_EQ(record_write(file, numbers[i], &r), numbers[i]);
  }
  std::string before = read_file(path("RING.DAT"));
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(before.c_str() + numbers[i], record_of(i).text) << "still cached";
  Record80 eleventh = record_of(110);
  ASSERT_EQ(record_write(file, numbers[10], &eleventh), numbers[10]);
  EXPECT_EQ(record_generation(), 1u);
  std::string after = read_file(path("RING.DAT"));
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(after.c_str() + numbers[i], record_of(100 + i).text) << "flushed";
  EXPECT_STREQ(after.c_str() + numbers[10], record_of(10).text) << "the eleventh is only cached";
  Record80 back{};
  ASSERT_EQ(record_read(file, numbers[10], &back), numbers[10]);
  EXPECT_STREQ(back.text, record_of(110).text);
}

TEST_F(RecordTest, RoundTripsUnderCachePressure) {
  int first = open("A.DAT", 80, 3);
  int second = open("B.DAT", 24, 10);
  std::vector<long> numbers_a, numbers_b;
  for (int i = 0; i < 700; ++i) {
    numbers_a.push_back(append(first, record_of(i)));
    char small[24] = {};
    std::snprintf(small, sizeof small, "b%d", i);
    record_advance_generation();
    numbers_b.push_back(record_append(second, small));
  }
  for (int i = 0; i < 700; i += 7) {
    Record80 r = record_of(5000 + i);
    record_write(first, numbers_a[static_cast<std::size_t>(i)], &r);
  }
  for (int i = 699; i >= 0; --i) {
    Record80 r{};
    ASSERT_EQ(record_read(first, numbers_a[static_cast<std::size_t>(i)], &r), numbers_a[static_cast<std::size_t>(i)]);
    EXPECT_STREQ(r.text, record_of(i % 7 == 0 ? 5000 + i : i).text);
    char small[24];
    record_read(second, numbers_b[static_cast<std::size_t>(i)], small);
    EXPECT_EQ(std::string(small), "b" + std::to_string(i));
  }
}

// A file larger than the blocks held in memory (20,000 records of 1,000 bytes, 20 MB): reads at
// random, after changes that went to the file, give every record as last written, and a read
// past the end of the file fails.
TEST_F(RecordTest, FileLargerThanItsHeldBlocksReadsBackEveryRecord) {
  constexpr int kSize = 1000;
  constexpr int kCount = 20000;
  int file = open("LARGE.DAT", kSize, 10);
  ASSERT_GE(file, 0);
  auto content = [](int i, int version) {
    std::vector<unsigned char> r(kSize);
    for (int k = 0; k < kSize; ++k) r[static_cast<std::size_t>(k)] = static_cast<unsigned char>(i * 31 + k * 7 + version);
    return r;
  };
  std::vector<long> numbers;
  for (int i = 0; i < kCount; ++i) {
    record_advance_generation();
    numbers.push_back(record_append(file, content(i, 0).data()));
    ASSERT_NE(numbers.back(), -1);
  }
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(8));
  std::vector<unsigned char> back(kSize);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i : order) {
      ASSERT_EQ(record_read(file, numbers[static_cast<std::size_t>(i)], back.data()), numbers[static_cast<std::size_t>(i)]);
      ASSERT_EQ(back, content(i, pass == 1 && i % 13 == 0 ? 1 : 0)) << i;
    }
    for (int i = 0; i < kCount; i += 13) {
      record_advance_generation();
      record_write(file, numbers[static_cast<std::size_t>(i)], content(i, 1).data());
    }
    record_advance_generation();
    ASSERT_TRUE(record_flush_all());
  }
  long end = 24 + static_cast<long>(kCount) * kSize;
  EXPECT_EQ(record_read(file, end, back.data()), -1);
  close(file);
  EXPECT_EQ(read_file(path("LARGE.DAT")).size(), static_cast<std::size_t>(end));
}

TEST_F(RecordTest, SixFilesAtMost) {
  for (int i = 0; i < kMaxRecordFiles; ++i) ASSERT_GE(open("F" + std::to_string(i) + ".DAT"), 0);
  EXPECT_EQ(open("F6.DAT"), -1);
  std::remove(path("F6.DAT").c_str());
}

TEST_F(RecordTest, RecordsBelowFourBytesEndTheRun) {
  EXPECT_TRUE(ends_run_with(1, [&] { open("TINY.DAT", 3); }));
}

}  // namespace
}  // namespace quavi
