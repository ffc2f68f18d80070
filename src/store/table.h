// Keyed tables: named tables of fixed-size records, kept in memory as an AVL tree of
// {key, record copy} entries or on disk as a paged index plus a record file in the temporary
// directory. Both storage modes answer every operation the same way.
//
// Current-record style: each table has one record buffer and one current position. First,
// Next and Find position; Get copies the current record into the buffer and returns its id;
// Put copies the buffer back. Keys are NUL-terminated texts: record ids as "%10ld" (so the
// byte order of keys is the numeric order of non-negative ids) or names.
//
// Failures end the run: duplicate key (fatal 4 in memory, 16 on disk), missing id in Find or
// fail (fatal 17), files that cannot be made (fatal 13, 14; the run's folder fatal 180), table
// file write or read failures (fatal 181, 182 with the system's reason and no input line).
#pragma once

#include <string>

#include "store/avl.h"
#include "store/ndx/ndx.h"

namespace quavi {

inline constexpr int kMemoryMode = 4;  // any other mode keeps the table on disk
inline constexpr int kDiskMode = 1;

struct EntryArena;

// The table handle. A table that was never created has count 0 and no position.
struct Table {
  int mode = kMemoryMode;
  std::string name;  // empty while the table is not created
  IndexHandle* index = nullptr;  // disk mode
  int record_file = -1;          // disk mode
  std::string index_path;        // disk mode: the files in the run's temporary folder
  std::string record_path;
  AvlTree* tree = nullptr;       // memory mode
  EntryArena* entries = nullptr;  // memory mode: the key and record copies
  AvlCursor position;            // memory mode current position
  bool positioned = false;
  int count = 0;        // records inserted
  int record_size = 0;  // bytes copied between buffer and table
  void* buffer = nullptr;  // the table's record buffer, fixed for its lifetime
  int buffer_size = 0;     // bytes of the buffer's record type, 0 = not known

  Table() = default;
  explicit Table(void* record_buffer) : buffer(record_buffer) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();
  bool created() const { return !name.empty(); }
};

// A table whose record buffer is its own `record`.
template <class Record>
struct KeyedTable : Table {
  Record record{};
  KeyedTable() {
    buffer = &record;
    buffer_size = static_cast<int>(sizeof(Record));
  }
};

// Record of a name table keyed by id: the name (at most 32 characters). The table keyed by the
// name holds the id as "%10ld" text in the same layout.
struct NameRecord {
  char text[33];
};

// Record of a code table keyed by id (at most 64 characters), and its reverse table.
struct CodeRecord {
  char text[65];
};

// Element of a linked list of ids (table IDX).
struct ListRecord {
  int value;
  int next;  // -1 at the end
};

// The "%10ld" key of an id.
struct IdKey {
  char text[24];
  explicit IdKey(long id);
  operator const char*() const { return text; }
};

// How disk tables are kept, for every table of the process (the file cache is shared by all):
// records cached per disk table (-c), and whether creating a table names its storage on the
// console (-D). The driver sets them once after the option scan.
struct TableSettings {
  int cache_size = 10;
  bool trace = false;
};
void set_table_settings(const TableSettings& settings);

// Mode 4 in memory, other modes on disk with the files "<name>.IDX" and "<name>.DAT" in the
// run's own folder in the temporary directory (base/temp_files.h). `record_size` bytes are copied from and to the table's buffer.
void table_create(Table& table, int record_size, const char* name, int index_option, int mode);
template <class Record>
void table_create(KeyedTable<Record>& table, const char* name, int mode) {
  table_create(table, static_cast<int>(sizeof(Record)), name, 0, mode);
}
// Releases everything of the table and removes its files; the table can be created again.
// A table never created is left alone.
void table_close(Table& table);

// Inserts a copy of `record` under `key`; count grows by one. The current position stays.
void table_insert(Table& table, const char* key, const void* record);
// Inserts the table's buffer under the "%10ld" key of `id`.
void table_insert_id(Table& table, long id);

bool table_first(Table& table);
bool table_next(Table& table);
// Copies the current record into the buffer; its key as a number (-1 when not positioned).
long table_get(Table& table);
// Copies the buffer back into the current record (nothing when not positioned).
void table_put(Table& table);
// Positions on `key` exactly and Gets it; false when absent.
bool table_find_key(Table& table, const char* key);
// Positions on the "%10ld" key of `id` and Gets it; false when absent.
bool table_find(Table& table, long id);
// As table_find; a missing id ends the run with fatal 17 naming the table.
void table_find_or_fail(Table& table, long id);

// Calls `visit()` for every record in key order with the record in the buffer; the visitor
// usually ends with table_put. It must not start another walk over the same table.
template <class Visit>
void table_for_each(Table& table, Visit&& visit) {
  for (bool on = table_first(table); on; on = table_next(table)) {
    table_get(table);
    visit();
  }
}

// The id of `name` in the name space {by_text (keyed by the name), by_id (keyed by the id)},
// entering it with the next free id when it is new. The id table keeps at most
// record size - 1 characters of the name. The name becomes the current name.
int intern_name(Table& by_text, Table& by_id, const char* name);
// The last name interned, for messages.
const char* current_name();

// Appends `value` to the list starting at `head` in the list table (IDX); head -1 starts a new
// list and is set to its first element's id.
void list_append(Table& list, int value, int& head);

}  // namespace quavi
