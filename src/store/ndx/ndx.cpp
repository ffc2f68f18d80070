// ndx: B-tree index file with a page cache shared by all open indexes.
//
// Pages are addressed by their file offset; every page access goes through `load_page`, which
// keeps the most recently used pages in memory. An insertion or a split holds at most four
// pages at once (page, parent, new sibling, new root), so a slot returned by `load_page` stays
// valid while at most three further pages are loaded.
#include "store/ndx/ndx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/temp_files.h"
#include "base/util.h"

namespace quavi {

namespace {

using Byte = unsigned char;

struct PageSlot {
  bool dirty = false;
  int fd = -1;
  IndexHandle* owner = nullptr;  // for the file name in messages and its page map
  int newer = -1;                // neighbours in the order of last use
  int older = -1;
  Byte page[kIndexPageSize];
};

// Slots are made as pages are first needed, up to kIndexCacheSlots; the vector's storage is
// reserved once, so a reference to a slot stays put while further slots are made.
struct PageCache {
  std::vector<PageSlot> slots;
  std::vector<int> spare;  // slots emptied by index_close
  int newest = -1;
  int oldest = -1;
};

PageCache* cache = nullptr;
int open_indexes = 0;

std::uint32_t get32(const Byte* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void put32(Byte* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

constexpr std::uint32_t kEntryStart = 8;

std::uint32_t used_of(const Byte* page) { return get32(page + 4); }
const char* key_at(const Byte* page, std::uint32_t at) { return reinterpret_cast<const char*>(page + at + 8); }
std::uint32_t entry_size(const Byte* page, std::uint32_t at) {
  return static_cast<std::uint32_t>(std::strlen(key_at(page, at))) + 9;
}

std::size_t page_number(std::uint32_t offset) { return (offset - kIndexFirstPage) / kIndexPageSize; }

void write_slot(PageSlot& slot) {
  const IndexHandle* owner = slot.owner;
  off_t offset = static_cast<off_t>(get32(slot.page));
  errno = 0;
  if (::pwrite(slot.fd, slot.page, kIndexPageSize, offset) != static_cast<ssize_t>(kIndexPageSize))
    temp_file_fatal(181, owner->name, errno);
  slot.dirty = false;
}

void read_into(const IndexHandle* index, std::uint32_t offset, Byte* page) {
  errno = 0;
  if (::pread(index->fd, page, kIndexPageSize, static_cast<off_t>(offset)) != static_cast<ssize_t>(kIndexPageSize))
    temp_file_fatal(182, index->name, errno);
}

void unlink_slot(int s) {
  PageSlot& slot = cache->slots[static_cast<std::size_t>(s)];
  if (slot.newer >= 0) cache->slots[static_cast<std::size_t>(slot.newer)].older = slot.older;
  else cache->newest = slot.older;
  if (slot.older >= 0) cache->slots[static_cast<std::size_t>(slot.older)].newer = slot.newer;
  else cache->oldest = slot.newer;
  slot.newer = slot.older = -1;
}

void link_newest(int s) {
  PageSlot& slot = cache->slots[static_cast<std::size_t>(s)];
  slot.newer = -1;
  slot.older = cache->newest;
  if (cache->newest >= 0) cache->slots[static_cast<std::size_t>(cache->newest)].newer = s;
  cache->newest = s;
  if (cache->oldest < 0) cache->oldest = s;
}

// The slot of a page, -1 when it is not cached.
int& slot_of(IndexHandle* index, std::uint32_t offset) {
  std::size_t n = page_number(offset);
  if (n >= index->cached.size()) index->cached.resize(n + 1 + n / 2, -1);
  return index->cached[n];
}

// A slot for a page not cached: a spare one, a new one while there is room, else the least
// recently used, written back first when it was changed.
int free_slot() {
  if (!cache->spare.empty()) {
    int s = cache->spare.back();
    cache->spare.pop_back();
    return s;
  }
  if (cache->slots.size() < cache->slots.capacity()) {
    cache->slots.emplace_back();
    return static_cast<int>(cache->slots.size()) - 1;
  }
  int s = cache->oldest;
  unlink_slot(s);
  PageSlot& slot = cache->slots[static_cast<std::size_t>(s)];
  if (slot.dirty) write_slot(slot);
  slot_of(slot.owner, get32(slot.page)) = -1;
  put32(slot.page, 0);
  slot.owner = nullptr;
  slot.fd = -1;
  return s;
}

// The page at `offset` of this index, loaded into the cache unless it is there already. A
// fresh page (just allocated) is zero-filled instead of read. Only dirty pages are written back
// when their slot is reused: a clean page equals its bytes in the file. Networks large enough
// for disk tables search their indexes at random, so the cache holds thousands of pages and
// finds a page through the index's own map instead of a search of the slots.
PageSlot& load_page(IndexHandle* index, std::uint32_t offset, bool fresh = false) {
  int held = slot_of(index, offset);
  if (held >= 0) {
    if (cache->newest != held) {
      unlink_slot(held);
      link_newest(held);
    }
    return cache->slots[static_cast<std::size_t>(held)];
  }
  int s = free_slot();
  PageSlot& slot = cache->slots[static_cast<std::size_t>(s)];
  slot.dirty = false;
  slot.fd = index->fd;
  slot.owner = index;
  if (fresh) {
    std::memset(slot.page, 0, kIndexPageSize);
  } else {
    read_into(index, offset, slot.page);
  }
  put32(slot.page, offset);
  slot_of(index, offset) = s;
  link_newest(s);
  return slot;
}

std::uint32_t new_page(IndexHandle* index) {
  std::uint32_t offset;
  if (index->free_head != 0) {
    offset = index->free_head;
    index->free_head = get32(load_page(index, offset).page + kEntryStart);
  } else {
    offset = index->end;
    index->end += kIndexPageSize;
  }
  PageSlot& slot = load_page(index, offset, true);
  slot.dirty = true;
  return offset;
}

void push(IndexHandle* index, std::uint32_t page, std::uint32_t at) {
  if (index->depth >= kIndexStackDepth) error_unnumbered("Index stack overflow");
  index->stack[index->depth++] = IndexPosition{page, at};
}

IndexPosition pop(IndexHandle* index) {
  if (index->depth <= 0) error_unnumbered("Index stack underflow");
  return index->stack[--index->depth];
}

void make_current(IndexHandle* index, const Byte* page, std::uint32_t at) {
  index->current.child = get32(page + at);
  index->current.record = get32(page + at + 4);
  // Every find and step copies its key: a bounded copy, not a formatted print.
  const char* key = key_at(page, at);
  std::size_t length = strnlen(key, sizeof index->current.key - 1);
  std::memcpy(index->current.key, key, length);
  index->current.key[length] = '\0';
}

// The entry {child, record, key} as bytes; returns its size.
std::uint32_t build_entry(Byte* out, std::uint32_t child, std::uint32_t record, const char* key) {
  std::uint32_t length = static_cast<std::uint32_t>(std::strlen(key));
  put32(out, child);
  put32(out + 4, record);
  std::memcpy(out + 8, key, length + 1);
  return length + 9;
}

// Makes room for `size` bytes at `at` (entries and trailing child move up) and copies `entry`.
void insert_bytes(Byte* page, std::uint32_t at, const Byte* entry, std::uint32_t size) {
  std::uint32_t used = used_of(page);
  std::memmove(page + at + size, page + at, kEntryStart + used + 4 - at);
  std::memcpy(page + at, entry, size);
  put32(page + 4, used + size);
}

// The filler up to the first page is written only when the file is made.
void write_header(const IndexHandle* index, bool with_filler) {
  Byte header[kIndexFirstPage] = {};
  put32(header, index->root);
  put32(header + 4, index->end);
  put32(header + 8, index->free_head);
  header[12] = 0;
  header[13] = 2;
  put32(header + 16, index->option);
  put32(header + 20, index->page_size);
  std::size_t bytes = with_filler ? kIndexFirstPage : kIndexHeaderBytes;
  errno = 0;
  if (::lseek(index->fd, 0, SEEK_SET) != 0 || ::write(index->fd, header, bytes) != static_cast<ssize_t>(bytes))
    temp_file_fatal(181, index->name, errno);
}

enum class InsertResult { done, refused, split };

// Splits page `offset` around its middle entry, or its parent when the parent has no room for
// the middle entry; either way the caller inserts again from the root.
void split(IndexHandle* index, std::uint32_t offset) {
  PageSlot* slot = &load_page(index, offset);
  std::uint32_t used = used_of(slot->page);
  std::uint32_t middle = kEntryStart;
  for (std::uint32_t at = kEntryStart; at < kEntryStart + used / 2; at += entry_size(slot->page, at))
    middle = at;
  Byte m[kIndexMaxKeyLength + 10];
  std::uint32_t m_size = entry_size(slot->page, middle);
  std::memcpy(m, slot->page + middle, m_size);

  IndexPosition parent{0, kEntryStart};
  bool root = index->depth == 0;
  if (!root) {
    parent = pop(index);
    if (used_of(load_page(index, parent.page).page) + m_size >= kIndexPageCapacity) {
      split(index, parent.page);
      return;
    }
  }
  // L takes every entry below m; m's child becomes L's trailing child.
  std::uint32_t left = new_page(index);
  PageSlot& left_slot = load_page(index, left);
  slot = &load_page(index, offset);
  std::uint32_t taken = middle + m_size - kEntryStart;
  std::memcpy(left_slot.page + kEntryStart, slot->page + kEntryStart, taken);
  put32(left_slot.page + 4, middle - kEntryStart);
  left_slot.dirty = true;
  std::memmove(slot->page + kEntryStart, slot->page + kEntryStart + taken, used - taken + 4);
  std::memset(slot->page + kEntryStart + used - taken + 4, 0, taken);
  put32(slot->page + 4, used - taken);
  slot->dirty = true;

  if (root) {
    parent.page = new_page(index);
    PageSlot& new_root = load_page(index, parent.page);
    put32(new_root.page + kEntryStart, offset);  // trailing child of an empty page
    index->root = parent.page;
  }
  PageSlot& parent_slot = load_page(index, parent.page);
  put32(m, left);
  insert_bytes(parent_slot.page, parent.offset, m, m_size);
  parent_slot.dirty = true;
}

InsertResult insert_into(IndexHandle* index, std::uint32_t offset, const Byte* entry,
                         std::uint32_t size) {
  PageSlot& slot = load_page(index, offset);
  const char* key = reinterpret_cast<const char*>(entry + 8);
  std::uint32_t end = kEntryStart + used_of(slot.page);
  std::uint32_t at = kEntryStart;
  while (at < end) {
    int c = compare_keys(key_at(slot.page, at), key);
    if (c == 0) return InsertResult::refused;
    if (c > 0) break;
    at += entry_size(slot.page, at);
  }
  // The child of a position: the entry's child, or at the end the trailing child.
  std::uint32_t child = get32(slot.page + at);
  if (child != 0) {
    push(index, offset, at);
    return insert_into(index, child, entry, size);
  }
  if (used_of(slot.page) + size <= kIndexPageCapacity) {
    insert_bytes(slot.page, at, entry, size);
    slot.dirty = true;
    return InsertResult::done;
  }
  split(index, offset);
  return InsertResult::split;
}

// Depth-first search for the whole key; the stack keeps the path on success.
std::uint32_t find_in(IndexHandle* index, std::uint32_t offset, const char* key) {
  PageSlot& slot = load_page(index, offset);
  std::uint32_t end = kEntryStart + used_of(slot.page);
  std::uint32_t at = kEntryStart;
  while (at < end) {
    int c = compare_keys(key_at(slot.page, at), key);
    if (c == 0) {
      make_current(index, slot.page, at);
      push(index, offset, at);
      return index->current.record;
    }
    if (c > 0) break;
    at += entry_size(slot.page, at);
  }
  push(index, offset, at);
  std::uint32_t child = get32(slot.page + at);
  if (child != 0) {
    std::uint32_t record = find_in(index, child, key);
    if (record != 0) return record;
  }
  pop(index);
  return 0;
}

}  // namespace

IndexHandle* index_create(const std::string& file_name, int option) {
  int fd = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return nullptr;
  if (!cache) {
    cache = new PageCache;
    cache->slots.reserve(static_cast<std::size_t>(kIndexCacheSlots));
  }
  ++open_indexes;
  auto* index = new IndexHandle;
  index->name = file_name;
  index->fd = fd;
  index->option = static_cast<std::uint32_t>(option);
  index->root = new_page(index);  // an empty leaf at 512
  write_header(index, true);
  return index;
}

void index_close(IndexHandle* index) {
  if (!index) return;
  // Every slot of this file is emptied, clean ones too: a later index may get the same
  // descriptor, and must not find this file's pages under it.
  for (int& s : index->cached) {
    if (s < 0) continue;
    PageSlot& slot = cache->slots[static_cast<std::size_t>(s)];
    if (slot.dirty) write_slot(slot);
    std::memset(slot.page, 0, 4);
    slot.fd = -1;
    slot.owner = nullptr;
    unlink_slot(s);
    cache->spare.push_back(s);
    s = -1;
  }
  write_header(index, false);
  ::close(index->fd);
  delete index;
  if (--open_indexes == 0) {
    delete cache;
    cache = nullptr;
  }
}

std::uint32_t index_insert(IndexHandle* index, const char* key, std::uint32_t record) {
  if (std::strlen(key) > static_cast<std::size_t>(kIndexMaxKeyLength))
    error_unnumbered("Key \"%s\" too long", key);
  Byte entry[kIndexMaxKeyLength + 10];
  std::uint32_t size = build_entry(entry, 0, record, key);
  InsertResult result;
  do {
    index->depth = 0;
    result = insert_into(index, index->root, entry, size);
  } while (result == InsertResult::split);
  index->current.child = 0;
  index->current.record = record;
  std::snprintf(index->current.key, sizeof index->current.key, "%s", key);
  return result == InsertResult::done ? record : 0;
}

std::uint32_t index_find(IndexHandle* index, const char* key) {
  index->depth = 0;
  return find_in(index, index->root, key);
}

std::uint32_t index_first(IndexHandle* index) {
  index->depth = 0;
  std::uint32_t offset = index->root;
  const Byte* page = load_page(index, offset).page;
  if (used_of(page) == 0 && get32(page + kEntryStart) == 0) return 0;
  while (std::uint32_t child = get32(page + kEntryStart)) {
    push(index, offset, kEntryStart);
    offset = child;
    page = load_page(index, offset).page;
  }
  push(index, offset, kEntryStart);
  make_current(index, page, kEntryStart);
  return index->current.record;
}

std::uint32_t index_next(IndexHandle* index) {
  if (index->depth == 0) return 0;
  IndexPosition at = pop(index);
  const Byte* page = load_page(index, at.page).page;
  at.offset += entry_size(page, at.offset);
  while (std::uint32_t child = get32(page + at.offset)) {
    push(index, at.page, at.offset);
    at = IndexPosition{child, kEntryStart};
    page = load_page(index, at.page).page;
  }
  while (at.offset == kEntryStart + used_of(page)) {
    if (index->depth == 0) return 0;
    at = pop(index);
    page = load_page(index, at.page).page;
  }
  push(index, at.page, at.offset);
  make_current(index, page, at.offset);
  return index->current.record;
}

}  // namespace quavi
