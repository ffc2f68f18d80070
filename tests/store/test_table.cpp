// Keyed tables: one suite of operations run against both storage modes, with the expected
// answers from std::map or written out by hand, so that both modes must give the same ones.
#include "store/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "support/test_options.h"

namespace quavi {
namespace {

using testing::ends_run_with;
using testing::read_file;

struct Sample {
  int id;
  double value;
  char tag[24];
};

struct ModeCase {
  const char* name;
  int mode;
  int duplicate_code;  // fatal message for an existing key
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

constexpr ModeCase kModes[] = {
    {"memory", kMemoryMode, 4},
    {"disk", kDiskMode, 16},
};

class TableModes : public testing::StoreTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void TearDown() override {
    for (Table* table : {static_cast<Table*>(&samples_), static_cast<Table*>(&names_),
                         static_cast<Table*>(&ids_), static_cast<Table*>(&list_)})
      table_close(*table);
    testing::StoreTest::TearDown();
  }
  int mode() const { return GetParam().mode; }
  void insert_sample(long id, double value) {
    samples_.record = Sample{static_cast<int>(id), value, {}};
    std::snprintf(samples_.record.tag, sizeof samples_.record.tag, "s%ld", id);
    table_insert_id(samples_, id);
  }
  std::vector<long> walk_ids() {
    std::vector<long> ids;
    table_for_each(samples_, [&] { ids.push_back(samples_.record.id); });
    return ids;
  }
  KeyedTable<Sample> samples_;
  KeyedTable<NameRecord> names_;  // keyed by the name
  KeyedTable<NameRecord> ids_;    // keyed by the id
  KeyedTable<ListRecord> list_;
};

TEST_P(TableModes, NeverCreatedTableIsEmpty) {
  EXPECT_FALSE(table_first(samples_));
  EXPECT_FALSE(table_find(samples_, 0));
  EXPECT_EQ(table_get(samples_), -1);
}

// Fixed-width ids sort numerically (9 before 10); names sort by bytes (P10 before P9).
TEST_P(TableModes, KeyOrderOfIdsAndNames) {
  table_create(samples_, "SAMPLE", mode());
  for (long id : {10, 9, 100, 0, 11}) insert_sample(id, 0.0);
  EXPECT_EQ(walk_ids(), (std::vector<long>{0, 9, 10, 11, 100}));

  table_create(names_, "NAMES", mode());
  for (const char* name : {"P9", "P10", "A", "P100"}) {
    std::snprintf(names_.record.text, sizeof names_.record.text, "%s", name);
    table_insert(names_, name, &names_.record);
  }
  std::vector<std::string> order;
  table_for_each(names_, [&] { order.push_back(names_.record.text); });
  EXPECT_EQ(order, (std::vector<std::string>{"A", "P10", "P100", "P9"}));
}

// Many records in shuffled order, changed through Put in a walk and read back through Find;
// on disk this runs far beyond the record cache of 10.
TEST_P(TableModes, GetPutRoundTripsAndFind) {
  table_create(samples_, "SAMPLE", mode());
  std::vector<long> ids;
  for (long id = 0; id < 2500; ++id) ids.push_back(id * 2);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
  std::map<long, double> expected;
  for (long id : ids) {
    insert_sample(id, static_cast<double>(id) / 4.0);
    expected[id] = static_cast<double>(id) / 4.0;
  }
  EXPECT_EQ(samples_.count, 2500);
  table_for_each(samples_, [&] {
    samples_.record.value += 1000.0;
    table_put(samples_);
  });
  for (long id = 0; id < 5000; ++id) {
    bool present = expected.count(id) != 0;
    ASSERT_EQ(table_find(samples_, id), present) << id;
    if (!present) continue;
    EXPECT_EQ(table_get(samples_), id);
    EXPECT_EQ(samples_.record.id, id);
    EXPECT_DOUBLE_EQ(samples_.record.value, expected[id] + 1000.0);
    EXPECT_EQ(std::string(samples_.record.tag), "s" + std::to_string(id));
  }
  // After a Find the walk continues with the following key.
  ASSERT_TRUE(table_find(samples_, 4000));
  ASSERT_TRUE(table_next(samples_));
  EXPECT_EQ(table_get(samples_), 4002);
}

// Inserting while positioned leaves the position where it was, in both modes: the walk goes on
// from the current key and meets the new key when it lies ahead.
TEST_P(TableModes, InsertKeepsCurrentPosition) {
  table_create(samples_, "SAMPLE", mode());
  for (long id = 0; id <= 10; id += 2) insert_sample(id, 1.0);
  std::vector<long> seen;
  for (bool on = table_first(samples_); on; on = table_next(samples_)) {
    long id = table_get(samples_);
    seen.push_back(id);
    if (id == 4) {
      insert_sample(5, 2.0);
      insert_sample(1, 2.0);
      samples_.record.value = 7.0;  // the buffer was overwritten by the insertions
      samples_.record.id = 4;
      table_put(samples_);
    }
  }
  EXPECT_EQ(seen, (std::vector<long>{0, 2, 4, 5, 6, 8, 10}));
  table_find_or_fail(samples_, 4);
  EXPECT_DOUBLE_EQ(samples_.record.value, 7.0);
}

TEST_P(TableModes, DuplicateKeyEndsTheRun) {
  table_create(samples_, "SAMPLE", mode());
  insert_sample(3, 0.0);
  EXPECT_TRUE(ends_run_with(GetParam().duplicate_code, [&] { insert_sample(3, 1.0); }));
  std::string errors = error_text();
  EXPECT_NE(errors.find("         3"), std::string::npos) << errors;
}

TEST_P(TableModes, MissingIdEndsTheRunNamingTheTable) {
  table_create(samples_, "SAMPLE", mode());
  insert_sample(1, 0.0);
  EXPECT_FALSE(table_find(samples_, 2));
  EXPECT_TRUE(ends_run_with(17, [&] { table_find_or_fail(samples_, 2); }));
  EXPECT_NE(error_text().find("E0017 : Key=2 nicht in Database 'SAMPLE' gefunden"), std::string::npos);
}

TEST_P(TableModes, InternNameGivesOneIdPerName) {
  table_create(names_, "NAMEX", mode());
  table_create(ids_, "NAME", mode());
  EXPECT_EQ(intern_name(names_, ids_, "P9"), 0);
  EXPECT_EQ(intern_name(names_, ids_, "P10"), 1);
  EXPECT_EQ(intern_name(names_, ids_, "P9"), 0);
  EXPECT_STREQ(names_.record.text, "         0");
  EXPECT_STREQ(current_name(), "P9");
  EXPECT_EQ(names_.count, 2);
  EXPECT_EQ(ids_.count, 2);
  table_find_or_fail(ids_, 1);
  EXPECT_STREQ(ids_.record.text, "P10");
  // The id table keeps at most 32 characters (memory mode only: disk keys stop at 17).
  if (mode() == kMemoryMode) {
    std::string long_name(40, 'n');
    int id = intern_name(names_, ids_, long_name.c_str());
    table_find_or_fail(ids_, id);
    EXPECT_EQ(std::string(ids_.record.text), std::string(32, 'n'));
  }
}

TEST_P(TableModes, ListAppendBuildsLinkedLists) {
  table_create(list_, "LIST", mode());
  int first = -1;
  int second = -1;
  list_append(list_, 10, first);
  list_append(list_, 20, second);
  list_append(list_, 11, first);
  list_append(list_, 12, first);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  std::vector<int> values;
  for (int at = first; at != -1; at = list_.record.next) {
    table_find_or_fail(list_, at);
    values.push_back(list_.record.value);
  }
  EXPECT_EQ(values, (std::vector<int>{10, 11, 12}));
  table_find_or_fail(list_, second);
  EXPECT_EQ(list_.record.next, -1);
}

INSTANTIATE_TEST_SUITE_P(BothModes, TableModes, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys of ids are the "%10ld" texts, built without printf for speed: compare with printf.
TEST(IdKeys, MatchPrintfWidthTen) {
  for (long id : {0L, 7L, 9L, 10L, 4711L, 123456789L, 9999999999L, 10000000000L, -1L, -123L}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%10ld", id);
    EXPECT_STREQ(IdKey(id), expected) << id;
  }
}

class TableFiles : public testing::StoreTest {};

// Only in disk mode: the files live in the temporary directory while the table is open.
TEST_F(TableFiles, DiskTableFilesComeAndGo) {
  KeyedTable<Sample> table;
  table_create(table, "FILES", kDiskMode);
  // The files live in the run's own folder inside the temporary directory.
  const std::string folder = run_temp_folder();
  ASSERT_EQ(testing::files_in(dir_), std::vector<std::string>{folder.substr(dir_.size() + 1)});
  EXPECT_EQ(testing::files_in(folder).size(), 2u);
  EXPECT_NE(read_file(folder + "/FILES.IDX").size(), 0u);
  table_close(table);
  EXPECT_TRUE(testing::files_in(dir_).empty());
  EXPECT_EQ(run_temp_folder(), "");
}

TEST_F(TableFiles, DebugModePrintsTheStorageForm) {
  set_table_settings({.trace = true});
  KeyedTable<Sample> memory;
  KeyedTable<Sample> disk;
  table_create(memory, "MEM", kMemoryMode);
  table_create(disk, "DSK", kDiskMode);
  table_close(memory);
  table_close(disk);
  std::string text = error_text();
  EXPECT_NE(text.find("MEM AVL\n"), std::string::npos);
  EXPECT_NE(text.find("DSK BTREE\n"), std::string::npos);
}

}  // namespace
}  // namespace quavi
