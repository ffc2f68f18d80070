// ndx: the paged index file of a disk table. It maps NUL-terminated keys (at most 17
// characters) to record numbers of the table's record file through a B-tree of 1024-byte pages.
//
// File layout (32-bit little-endian integers): a 512-byte header, whose first 24 bytes are
// {root page offset, end offset, free-page head, 0, 2, 0 (bytes 12..15), index option, page
// size}, then page n at 512 + 1024·n. A page is {own offset, used, entries, trailing child};
// an entry is {child page offset, record number, key with its NUL}, key length + 9 bytes, the
// child holding the keys below the entry's key; a page accepts an entry while used stays at
// most 1012 bytes. Pages are never released, so the free-page list stays empty.
//
// All open indexes share one page cache of up to 4096 pages (4 MB), kept in order of last use;
// it exists while at least one index is open. The indexes of a network on disk are searched at
// random for every observation, and a cache of a few pages sent nearly every search to the
// file; 4096 pages hold the indexes of about 200,000 keys whole. Read and write failures of pages end the run with fatal 182 or
// 181 naming the file and the system's reason; keys of 18 characters or more on insertion with
// an unnumbered error (exit code 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quavi {

inline constexpr std::uint32_t kIndexPageSize = 1024;
inline constexpr std::uint32_t kIndexFirstPage = 512;
inline constexpr std::uint32_t kIndexHeaderBytes = 24;
inline constexpr std::uint32_t kIndexPageCapacity = 1012;  // largest `used` of a page
inline constexpr int kIndexMaxKeyLength = 17;
inline constexpr int kIndexStackDepth = 20;
inline constexpr int kIndexCacheSlots = 4096;

struct IndexEntry {
  std::uint32_t child = 0;
  std::uint32_t record = 0;
  char key[kIndexMaxKeyLength + 1] = "";
};

struct IndexPosition {
  std::uint32_t page;
  std::uint32_t offset;  // byte offset of the entry (or of the trailing child) inside the page
};

struct IndexHandle {
  std::string name;
  int fd = -1;
  std::uint32_t root = kIndexFirstPage;
  std::uint32_t end = kIndexFirstPage;
  std::uint32_t free_head = 0;
  std::uint32_t option = 0;  // 0 = unique keys
  std::uint32_t page_size = kIndexPageSize;
  IndexEntry current;  // copy of the last entry found, inserted or stepped to
  int depth = 0;       // entries used in `stack`: the path from the root to `current`
  IndexPosition stack[kIndexStackDepth];
  std::vector<int> cached;  // by page number: the cache slot holding the page, -1 = none
};

// Creates (or truncates) the file with owner read/write permission and writes the header with
// an empty root leaf. nullptr when the file cannot be created (errno tells why).
IndexHandle* index_create(const std::string& file_name, int option);
// Writes back this file's pages, the header, closes the file and releases the handle.
void index_close(IndexHandle* index);

// Record number on success; 0 when the key is already present (the index is unchanged).
std::uint32_t index_insert(IndexHandle* index, const char* key, std::uint32_t record);
// Record number of the key, 0 when absent; on success `current` and the stack stand at it.
std::uint32_t index_find(IndexHandle* index, const char* key);
// Record number of the smallest key, 0 when the index is empty.
std::uint32_t index_first(IndexHandle* index);
// Record number of the key after `current`, 0 after the last one or when not positioned.
std::uint32_t index_next(IndexHandle* index);

}  // namespace quavi
