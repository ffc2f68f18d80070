// The paged index: header and page layout read back from the file bytes, the first root split
// (derived by hand below), key order through First/Next against std::set, Find, refusals and
// the key length limit.
#include "store/ndx/ndx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/util.h"
#include "store_fixture.h"

namespace quavi {
namespace {

using testing::ends_run_with;
using testing::read_file;

std::string id_key(long id) {
  char text[24];
  std::snprintf(text, sizeof text, "%10ld", id);
  return text;
}

std::uint32_t word(const std::string& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

class NdxTest : public testing::StoreTest {
 protected:
  IndexHandle* open(const std::string& name = "T.IDX") {
    file_ = path(name);
    return index_create(file_, 0);
  }
  // Closes the index, returns the file's bytes and removes the file.
  std::string close_and_read(IndexHandle* index) {
    index_close(index);
    std::string bytes = read_file(file_);
    std::remove(file_.c_str());
    return bytes;
  }
  std::vector<std::string> all_keys(IndexHandle* index) {
    std::vector<std::string> keys;
    for (std::uint32_t r = index_first(index); r != 0; r = index_next(index)) keys.push_back(index->current.key);
    return keys;
  }
  std::string file_;
};

TEST_F(NdxTest, NewIndexHeaderAndEmptyRoot) {
  IndexHandle* index = open();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index_first(index), 0u);
  EXPECT_EQ(index_find(index, "x"), 0u);
  std::string bytes = close_and_read(index);
  ASSERT_EQ(bytes.size(), 512u + 1024u);
  EXPECT_EQ(word(bytes, 0), 512u);    // root page
  EXPECT_EQ(word(bytes, 4), 1536u);   // end: the root took the first page
  EXPECT_EQ(word(bytes, 8), 0u);      // free-page list
  EXPECT_EQ(bytes[12], 0);
  EXPECT_EQ(bytes[13], 2);
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(bytes[15], 0);
  EXPECT_EQ(word(bytes, 16), 0u);     // unique keys
  EXPECT_EQ(word(bytes, 20), 1024u);  // page size
  EXPECT_EQ(bytes.substr(24, 488), std::string(488, '\0'));
  EXPECT_EQ(word(bytes, 512), 512u);      // the page's own offset
  EXPECT_EQ(word(bytes, 516), 0u);        // used
  EXPECT_EQ(word(bytes, 520), 0u);        // trailing child of a leaf
}

// Keys "%10ld" take 10 + 9 = 19 bytes per entry; a page holds used <= 1012, so 53 entries
// (1007 bytes). The 54th splits the root: half of used is 503, the entries start at
// 8 + 19 i, and the last one starting before 8 + 503 = 511 is i = 26, the key 27. The new
// left page (at 1536) takes keys 1..26 with 27's child as trailing child, a new root (at 2560)
// holds 27 with child 1536 and trailing child 512, and page 512 keeps 28..53 plus 54.
TEST_F(NdxTest, RootSplitsAfter53Entries) {
  IndexHandle* index = open();
  for (long id = 1; id <= 53; ++id) ASSERT_EQ(index_insert(index, id_key(id).c_str(), 1000 + id), 1000u + id);
  EXPECT_EQ(index->root, 512u);
  EXPECT_EQ(index->end, 1536u);
  ASSERT_EQ(index_insert(index, id_key(54).c_str(), 1054), 1054u);
  EXPECT_EQ(index->root, 2560u);
  EXPECT_EQ(index->end, 3584u);
  std::string bytes = close_and_read(index);
  ASSERT_EQ(bytes.size(), 512u + 3 * 1024u);
  EXPECT_EQ(word(bytes, 0), 2560u);
  EXPECT_EQ(word(bytes, 4), 3584u);
  for (std::uint32_t page : {512u, 1536u, 2560u}) EXPECT_EQ(word(bytes, page), page);
  // Root: one entry {child 1536, record 1027, key 27} and trailing child 512.
  EXPECT_EQ(word(bytes, 2560 + 4), 19u);
  EXPECT_EQ(word(bytes, 2560 + 8), 1536u);
  EXPECT_EQ(word(bytes, 2560 + 12), 1027u);
  EXPECT_STREQ(bytes.c_str() + 2560 + 16, id_key(27).c_str());
  EXPECT_EQ(word(bytes, 2560 + 8 + 19), 512u);
  // Left page: 26 entries, first key 1.
  EXPECT_EQ(word(bytes, 1536 + 4), 26u * 19u);
  EXPECT_STREQ(bytes.c_str() + 1536 + 16, id_key(1).c_str());
  // Old root: 27 entries 28..54.
  EXPECT_EQ(word(bytes, 512 + 4), 27u * 19u);
  EXPECT_STREQ(bytes.c_str() + 512 + 16, id_key(28).c_str());
}

TEST_F(NdxTest, FirstNextGiveAscendingKeysAfterSplits) {
  IndexHandle* index = open();
  for (long id = 1; id <= 200; ++id) index_insert(index, id_key(id).c_str(), static_cast<std::uint32_t>(24 + 80 * id));
  std::vector<std::string> expected;
  for (long id = 1; id <= 200; ++id) expected.push_back(id_key(id));
  EXPECT_EQ(all_keys(index), expected);
  EXPECT_EQ(index_next(index), 0u);  // past the end stays there
  close_and_read(index);
}

// Random keys of varying length, two indexes interleaved so that they share the cache pages:
// order, Find and refusals agree with std::set.
TEST_F(NdxTest, InterleavedIndexesAgreeWithOrderedSet) {
  IndexHandle* a = open("A.IDX");
  std::string file_a = file_;
  IndexHandle* b = open("B.IDX");
  std::mt19937 random(3);
  std::set<std::string> keys_a, keys_b;
  for (int i = 0; i < 6000; ++i) {
    std::string key = "K" + std::to_string(random() % 5000) + std::string(random() % 8, 'x');
    bool to_a = i % 2 == 0;
    IndexHandle* index = to_a ? a : b;
    bool fresh = (to_a ? keys_a : keys_b).insert(key).second;
    std::uint32_t record = static_cast<std::uint32_t>(100 + i);
    ASSERT_EQ(index_insert(index, key.c_str(), record), fresh ? record : 0u) << key;
  }
  EXPECT_EQ(all_keys(a), std::vector<std::string>(keys_a.begin(), keys_a.end()));
  EXPECT_EQ(all_keys(b), std::vector<std::string>(keys_b.begin(), keys_b.end()));
  for (const std::string& key : keys_b) {
    ASSERT_NE(index_find(b, key.c_str()), 0u) << key;
    EXPECT_EQ(b->current.key, key);
  }
  close_and_read(b);
  file_ = file_a;
  close_and_read(a);
}

// More pages than the cache holds (ids inserted at random leave pages partly empty, about 37
// keys a page, so 250,000 keys take about 6,800 pages), beside a small index that shares the
// cache: pages written back on eviction and read again give every key its record number, and
// the small index keeps its keys.
TEST_F(NdxTest, PagesBeyondTheCacheReadBackFromTheFile) {
  IndexHandle* small = open("S.IDX");
  std::string file_small = file_;
  IndexHandle* big = open("BIG.IDX");
  std::vector<long> ids(250000);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<long>(i) + 1;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(index_insert(big, id_key(ids[i]).c_str(), static_cast<std::uint32_t>(7 * ids[i])), 7u * ids[i]);
    if (i % 1000 == 0) {
      ASSERT_NE(index_insert(small, ("s" + std::to_string(i)).c_str(), 1 + static_cast<std::uint32_t>(i)), 0u);
    }
  }
  ASSERT_GT((big->end - kIndexFirstPage) / kIndexPageSize, static_cast<std::uint32_t>(kIndexCacheSlots));
  std::shuffle(ids.begin(), ids.end(), std::mt19937(6));
  for (long id : ids) ASSERT_EQ(index_find(big, id_key(id).c_str()), 7u * id) << id;
  EXPECT_EQ(index_insert(big, id_key(ids[0]).c_str(), 1), 0u);  // still refused as present
  long expected = 1;
  for (std::uint32_t r = index_first(big); r != 0; r = index_next(big), ++expected) {
    ASSERT_EQ(r, 7u * expected);
    ASSERT_STREQ(big->current.key, id_key(expected).c_str());
  }
  EXPECT_EQ(expected, 250001);
  for (std::size_t i = 0; i < ids.size(); i += 1000) {
    EXPECT_EQ(index_find(small, ("s" + std::to_string(i)).c_str()), 1 + i);
  }
  close_and_read(big);
  file_ = file_small;
  close_and_read(small);
}

TEST_F(NdxTest, FindStepsOnFromTheFoundKey) {
  IndexHandle* index = open();
  for (long id = 0; id < 300; id += 3) index_insert(index, id_key(id).c_str(), static_cast<std::uint32_t>(id + 1));
  ASSERT_EQ(index_find(index, id_key(150).c_str()), 151u);
  EXPECT_EQ(index_next(index), 154u);
  EXPECT_STREQ(index->current.key, id_key(153).c_str());
  EXPECT_EQ(index_find(index, id_key(151).c_str()), 0u);
  EXPECT_EQ(index_next(index), 0u);  // not positioned after a failed search
  close_and_read(index);
}

TEST_F(NdxTest, DuplicatesAndPrefixes) {
  IndexHandle* index = open();
  ASSERT_EQ(index_insert(index, "P100", 24), 24u);
  ASSERT_EQ(index_insert(index, "P1000", 104), 104u);
  EXPECT_EQ(index_insert(index, "P100", 184), 0u);
  EXPECT_EQ(index_find(index, "P100"), 24u);  // unchanged
  EXPECT_EQ(index_find(index, "P10"), 0u);    // a prefix of present keys
  EXPECT_EQ(all_keys(index), (std::vector<std::string>{"P100", "P1000"}));
  close_and_read(index);
}

TEST_F(NdxTest, KeysOfSeventeenCharactersOnly) {
  IndexHandle* index = open();
  std::string longest(17, 'k');
  EXPECT_EQ(index_insert(index, longest.c_str(), 24), 24u);
  EXPECT_EQ(index_find(index, longest.c_str()), 24u);
  std::string too_long(18, 'k');
  EXPECT_TRUE(ends_run_with(1, [&] { index_insert(index, too_long.c_str(), 104); }));
  EXPECT_NE(error_text().find("Key \"" + too_long + "\" too long"), std::string::npos);
  close_and_read(index);
}

}  // namespace
}  // namespace quavi
