// Keyed tables over the two storage modes. Memory mode keeps {node, key copy, record copy}
// entries in an arena owned by the table, ordered by an AVL tree whose cursor steps to the next
// key without searching from the root again, and found by exact key through a hash index. Disk mode keeps the records in a record file and the keys in a
// paged index whose current entry supplies the record number and the key.
#include "store/table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/temp_files.h"
#include "base/util.h"
#include "store/ndx/record.h"

namespace quavi {

// Entries of a memory-mode table, carved from chunks that are released together at Close, and
// a hash index of their nodes by key. The tree gives the key order; exact finds by key go
// through the hash, which costs one or two memory accesses instead of a descent through a
// tree much larger than the processor's caches.
struct EntryArena {
  struct Chunk {
    Chunk* next;
    std::size_t size;
    std::size_t used;
  };
  Chunk* chunks = nullptr;
  std::vector<AvlNode*> slots;  // open addressing, at most half full; size a power of two
  std::size_t filled = 0;
};

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kAlign = alignof(double);

std::string current_name_text;

std::size_t aligned(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

void* arena_take(EntryArena* arena, std::size_t bytes) {
  using Chunk = EntryArena::Chunk;
  constexpr std::size_t head = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;
  bytes = aligned(bytes);
  Chunk* chunk = arena->chunks;
  if (!chunk || chunk->used + bytes > chunk->size) {
    std::size_t size = bytes > kChunkBytes ? bytes : kChunkBytes;
    // Small tables are the common case: their first chunk is small.
    if (!chunk && bytes * 16 < kChunkBytes) size = bytes * 16;
    else if (chunk && chunk->size * 2 < size) size = chunk->size * 2 > bytes ? chunk->size * 2 : bytes;
    chunk = static_cast<Chunk*>(alloc_zeroed(1, head + size));
    chunk->next = arena->chunks;
    chunk->size = size;
    chunk->used = 0;
    arena->chunks = chunk;
  }
  void* block = reinterpret_cast<char*>(chunk) + head + chunk->used;
  chunk->used += bytes;
  return block;
}

std::size_t key_hash(const char* key) {
  std::size_t h = 1469598103934665603ULL;  // FNV-1a
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(key); *c; ++c)
    h = (h ^ *c) * 1099511628211ULL;
  // The product's low bits depend only on the low bits of the bytes, and the slot is taken
  // from the low bits: fold the high half in so that keys differing in one digit spread out.
  h ^= h >> 32;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

void hash_place(std::vector<AvlNode*>& slots, AvlNode* node) {
  std::size_t mask = slots.size() - 1;
  std::size_t at = key_hash(node->key) & mask;
  while (slots[at]) at = (at + 1) & mask;
  slots[at] = node;
}

void hash_add(EntryArena* arena, AvlNode* node) {
  if (2 * (arena->filled + 1) > arena->slots.size()) {
    std::vector<AvlNode*> grown(arena->slots.empty() ? 16 : arena->slots.size() * 2, nullptr);
    for (AvlNode* held : arena->slots)
      if (held) hash_place(grown, held);
    arena->slots.swap(grown);
  }
  hash_place(arena->slots, node);
  ++arena->filled;
}

AvlNode* hash_find(const EntryArena* arena, const char* key) {
  if (arena->slots.empty()) return nullptr;
  std::size_t mask = arena->slots.size() - 1;
  for (std::size_t at = key_hash(key) & mask; AvlNode* node = arena->slots[at]; at = (at + 1) & mask)
    if (compare_keys(node->key, key) == 0) return node;
  return nullptr;
}

void arena_release(EntryArena* arena) {
  if (!arena) return;
  for (EntryArena::Chunk* chunk = arena->chunks; chunk;) {
    EntryArena::Chunk* next = chunk->next;
    release_block(chunk);
    chunk = next;
  }
  delete arena;
}

TableSettings table_settings;

bool disk(const Table& table) { return table.mode != kMemoryMode; }

// The files live in the run's own folder, so that runs sharing a temporary directory never
// meet each other's tables.
std::string index_file(const std::string& name) { return run_temp_path(name + ".IDX"); }
std::string record_file(const std::string& name) { return run_temp_path(name + ".DAT"); }

void create_in_memory(Table& table) {
  if (table_settings.trace) console("%s AVL\n", table.name.c_str());
  table.tree = avl_create(compare_keys);
  if (!table.tree) fatal(3, table.name.c_str());
  table.entries = new EntryArena;
}

void create_on_disk(Table& table, int index_option) {
  if (table_settings.trace) console("%s BTREE\n", table.name.c_str());
  std::string idx = index_file(table.name);
  // Registered before the file exists, so that a signal in between still removes it.
  register_temp_file(idx);
  table.index_path = idx;
  table.index = index_create(idx, index_option);
  if (!table.index) {
    std::perror(nullptr);
    fatal(13, idx.c_str());
  }
  table.count = 0;
  std::string dat = record_file(table.name);
  register_temp_file(dat);
  table.record_path = dat;
  int cache = table_settings.cache_size > 0 ? table_settings.cache_size : 10;
  table.record_file = record_create(dat, table.record_size, cache, true);
  if (table.record_file == -1) {
    std::perror(nullptr);
    fatal(14, dat.c_str());
  }
}

// Disk mode: an insertion rebuilds the index's position stack for the new key; put the
// position back on the entry it stood on, as memory mode keeps it.
void insert_on_disk(Table& table, const char* key, const void* record) {
  record_advance_generation();
  errno = 0;
  long number = record_append(table.record_file, record);
  if (number == -1) temp_file_fatal(181, table.record_path, errno);
  IndexEntry was = table.index->current;
  if (index_insert(table.index, key, static_cast<std::uint32_t>(number)) == 0)
    fatal(16, key, table.index->name.c_str());
  ++table.count;
  if (table.positioned) index_find(table.index, was.key);
}

// One arena block per entry: the tree node, the key and the record side by side, so that a
// search step touches one place in memory for the node and its key.
void insert_in_memory(Table& table, const char* key, const void* record) {
  std::size_t node_bytes = aligned(sizeof(AvlNode));
  std::size_t record_bytes = aligned(static_cast<std::size_t>(table.record_size));
  std::size_t key_bytes = std::strlen(key) + 1;
  char* entry = static_cast<char*>(arena_take(table.entries, node_bytes + aligned(key_bytes) + record_bytes));
  auto* node = reinterpret_cast<AvlNode*>(entry);
  char* key_copy = entry + node_bytes;
  char* record_copy = key_copy + aligned(key_bytes);
  std::memcpy(key_copy, key, key_bytes);
  std::memcpy(record_copy, record, static_cast<std::size_t>(table.record_size));
  node->key = key_copy;
  node->data = record_copy;
  if (!avl_insert_node(table.tree, node)) fatal(4, key);
  hash_add(table.entries, node);
  ++table.count;
}

}  // namespace

IdKey::IdKey(long id) {
  // The same text as "%10ld", written directly: every Find of an id builds one.
  if (id < 0 || id > 9999999999L) {
    std::snprintf(text, sizeof text, "%10ld", id);
    return;
  }
  std::memset(text, ' ', 10);
  text[10] = '\0';
  int at = 9;
  do {
    text[at--] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id > 0);
}

Table::~Table() {
  try {
    table_close(*this);
  } catch (...) {
    // A failure while the process ends has nobody left to report to.
  }
}

void set_table_settings(const TableSettings& settings) { table_settings = settings; }

void table_create(Table& table, int record_size, const char* name, int index_option, int mode) {
  table_close(table);
  table.record_size = record_size;
  table.mode = mode;
  table.name = name;
  table.count = 0;
  table.positioned = false;
  if (disk(table))
    create_on_disk(table, index_option);
  else
    create_in_memory(table);
}

void table_close(Table& table) {
  if (!table.created()) return;
  std::string name = table.name;
  table.name.clear();
  table.count = 0;
  table.positioned = false;
  table.position.depth = 0;
  if (table.tree) {
    avl_destroy(table.tree);
    table.tree = nullptr;
  }
  arena_release(table.entries);
  table.entries = nullptr;
  if (table.record_file != -1) {
    record_close(table.record_file);
    table.record_file = -1;
  }
  if (table.index) {
    index_close(table.index);
    table.index = nullptr;
  }
  // Removes the files (and the run's folder with the last of them).
  if (!table.record_path.empty()) unregister_temp_file(table.record_path);
  if (!table.index_path.empty()) unregister_temp_file(table.index_path);
  table.record_path.clear();
  table.index_path.clear();
}

void table_insert(Table& table, const char* key, const void* record) {
  if (disk(table))
    insert_on_disk(table, key, record);
  else
    insert_in_memory(table, key, record);
}

void table_insert_id(Table& table, long id) { table_insert(table, IdKey(id), table.buffer); }

bool table_first(Table& table) {
  if (table.count == 0) return table.positioned = false;
  if (disk(table))
    table.positioned = index_first(table.index) != 0;
  else
    table.positioned = avl_cursor_first(table.position, table.tree);
  return table.positioned;
}

bool table_next(Table& table) {
  if (!table.positioned) return false;
  if (disk(table))
    table.positioned = index_next(table.index) != 0;
  else
    table.positioned = avl_cursor_next(table.position);
  return table.positioned;
}

long table_get(Table& table) {
  if (!table.positioned) return -1;
  const char* key;
  if (disk(table)) {
    long number = table.index->current.record;
    errno = 0;
    if (record_read(table.record_file, number, table.buffer) == -1)
      temp_file_fatal(182, table.record_path, errno);
    key = table.index->current.key;
  } else {
    AvlNode* node = avl_cursor_node(table.position);
    std::memcpy(table.buffer, node->data, static_cast<std::size_t>(table.record_size));
    key = node->key;
  }
  return std::strtol(key, nullptr, 10);
}

void table_put(Table& table) {
  if (!table.positioned) return;
  if (disk(table)) {
    long number = table.index->current.record;
    errno = 0;
    if (record_write(table.record_file, number, table.buffer) == -1)
      temp_file_fatal(181, table.record_path, errno);
  } else {
    std::memcpy(avl_cursor_node(table.position)->data, table.buffer,
                static_cast<std::size_t>(table.record_size));
  }
}

bool table_find_key(Table& table, const char* key) {
  if (!table.created()) return table.positioned = false;
  if (disk(table)) {
    // Observations of one station look up the same points one after another: a table that
    // already stands on the key is not searched again.
    if (!table.positioned || std::strcmp(table.index->current.key, key) != 0)
      table.positioned = index_find(table.index, key) != 0;
  } else {
    avl_cursor_at(table.position, table.tree, hash_find(table.entries, key));
    table.positioned = avl_cursor_node(table.position) != nullptr;
  }
  if (table.positioned) table_get(table);
  return table.positioned;
}

bool table_find(Table& table, long id) { return table_find_key(table, IdKey(id)); }

void table_find_or_fail(Table& table, long id) {
  if (!table_find(table, id)) fatal(17, static_cast<int>(id), table.name.c_str());
}

int intern_name(Table& by_text, Table& by_id, const char* name) {
  current_name_text = name;
  if (table_find_key(by_text, name)) return static_cast<int>(std::strtol(static_cast<char*>(by_text.buffer), nullptr, 10));
  int id = by_text.count;
  int limit = by_id.record_size - 1;
  std::snprintf(static_cast<char*>(by_id.buffer), static_cast<std::size_t>(by_id.record_size), "%.*s",
                limit, name);
  table_insert_id(by_id, id);
  std::snprintf(static_cast<char*>(by_text.buffer), static_cast<std::size_t>(by_text.record_size), "%10ld",
                static_cast<long>(id));
  table_insert(by_text, name, by_text.buffer);
  return id;
}

const char* current_name() { return current_name_text.c_str(); }

void list_append(Table& list, int value, int& head) {
  auto* element = static_cast<ListRecord*>(list.buffer);
  if (head == -1) {
    head = list.count;
  } else {
    int at = head;
    for (;;) {
      table_find_or_fail(list, at);
      if (element->next == -1) break;
      at = element->next;
    }
    element->next = list.count;
    table_put(list);
  }
  int id = list.count;
  *element = ListRecord{value, -1};
  table_insert_id(list, id);
}

}  // namespace quavi
