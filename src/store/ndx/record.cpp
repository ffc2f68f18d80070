// record: fixed-size record files with a write-back cache ring per file and process-wide
// write generations.
//
// The cache is a ring of entries {record number, stamp, buffer}; stamp 0 means clean, any other
// value is the generation of the last change. A flush writes changes of older generations and
// keeps those of the current one in the cache, so that a record being built up over several
// writes of one insertion reaches the file once.
#include "store/ndx/record.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/messages.h"

namespace quavi {

namespace {

struct CacheEntry {
  long number = -1;  // -1 = empty
  unsigned long stamp = 0;
  int next = 0;
  unsigned char* buffer = nullptr;
};

struct RecordFile {
  bool open = false;
  std::FILE* stream = nullptr;
  std::string name;
  int record_size = 0;
  long free_head = -1;
  int cache_size = 0;
  std::vector<CacheEntry> cache;
  std::vector<unsigned char> storage;  // the buffers of the cache entries, back to back
  int current = 0;
};

RecordFile files[kMaxRecordFiles];
int open_files = 0;
unsigned long generation = 0;
std::vector<unsigned char> scratch;  // as large as the largest record size of the open files

// Records beyond this offset would not fit the 32-bit record numbers of the index and the
// signed free head of the header.
constexpr long kLargestOffset = 0x7fffffffL;

bool seek(RecordFile& f, long number) { return std::fseek(f.stream, number, SEEK_SET) == 0; }

bool write_at(RecordFile& f, long number, const void* record) {
  return seek(f, number) &&
         std::fwrite(record, static_cast<std::size_t>(f.record_size), 1, f.stream) == 1;
}

bool write_free_head(RecordFile& f) {
  std::int32_t head = static_cast<std::int32_t>(f.free_head);
  return seek(f, 20) && std::fwrite(&head, 4, 1, f.stream) == 1;
}

int lookup(const RecordFile& f, long number) {
  for (int e = 0; e < f.cache_size; ++e)
    if (f.cache[e].number == number) return e;
  return -1;
}

int find_empty(const RecordFile& f) {
  int e = f.current;
  for (int i = 0; i < f.cache_size; ++i, e = f.cache[e].next)
    if (f.cache[e].number == -1) return e;
  return -1;
}

bool flush_file(RecordFile& f) {
  int e = f.current;
  for (int i = 0; i < f.cache_size; ++i, e = f.cache[e].next) {
    CacheEntry& entry = f.cache[e];
    if (entry.number == -1) continue;
    if (entry.stamp != 0 && entry.stamp != generation) {
      if (!write_at(f, entry.number, entry.buffer)) return false;
      entry.number = -1;
      entry.stamp = 0;
    } else if (entry.stamp != 0) {
      entry.stamp = 1;  // changed in this generation: stays cached
    } else {
      entry.number = -1;
    }
  }
  return write_free_head(f);
}

// An empty cache entry, flushing (and at worst advancing the generation) to make one.
// A flush that fails gives -1 (errno tells why): the record it could not write would otherwise
// be dropped from the cache unnoticed.
int obtain_entry(RecordFile& f) {
  int e = find_empty(f);
  if (e >= 0) return e;
  if (!record_flush_all()) return -1;
  e = find_empty(f);
  if (e >= 0) return e;
  record_advance_generation();
  if (!record_flush_all()) return -1;
  return find_empty(f);
}

void fill_entry(RecordFile& f, int e, long number, unsigned long stamp, const void* record) {
  CacheEntry& entry = f.cache[e];
  entry.number = number;
  entry.stamp = stamp;
  std::memcpy(entry.buffer, record, static_cast<std::size_t>(f.record_size));
}

// True when the file system of the file reports at most one free block, or cannot tell.
bool disk_full(RecordFile& f) {
  struct statvfs info;
  if (fstatvfs(fileno(f.stream), &info) != 0) return true;
  return info.f_bavail <= 1;
}

// Adds up to a batch of free records at the end of the file; false when none could be added.
bool extend(RecordFile& f) {
  if (std::fseek(f.stream, 0, SEEK_END) != 0) return false;
  long end = std::ftell(f.stream);
  if (end < kRecordHeaderBytes || end + kRecordBatch * static_cast<long>(f.record_size) > kLargestOffset)
    return false;
  std::memset(scratch.data(), 0, static_cast<std::size_t>(f.record_size));
  long last = -1;
  for (int i = 0; i < kRecordBatch; ++i) {
    long number = end + i * static_cast<long>(f.record_size);
    std::int32_t link = static_cast<std::int32_t>(f.free_head);
    std::memcpy(scratch.data(), &link, 4);
    f.free_head = number;
    last = number;
    int e = find_empty(f);
    if (e >= 0)
      fill_entry(f, e, number, generation, scratch.data());
    else if (!write_at(f, number, scratch.data()))
      return false;
    if (disk_full(f)) {
      std::fprintf(stderr, "%s\n", "Datentr\x84ger ist voll");
      break;
    }
  }
  // Writing the topmost record gives the file its full length at once.
  return write_at(f, last, scratch.data());
}

bool valid(int file) { return file >= 0 && file < kMaxRecordFiles && files[file].open; }

}  // namespace

int record_create(const std::string& file_name, int record_size, int cache_size, bool create_new) {
  if (record_size < 4) {
    std::printf("Look at %s:%d\n", "record.cpp", __LINE__);
    std::fflush(stdout);
    throw RunEnd{1};
  }
  int file = 0;
  while (file < kMaxRecordFiles && files[file].open) ++file;
  if (file == kMaxRecordFiles) {
    errno = EMFILE;
    return -1;
  }
  if (cache_size < 1) cache_size = 1;
  RecordFile& f = files[file];
  f.stream = std::fopen(file_name.c_str(), create_new ? "w+b" : "r+b");
  if (!f.stream) return -1;
  f.name = file_name;
  f.record_size = record_size;
  f.cache_size = cache_size;
  f.free_head = -1;
  if (create_new) {
    unsigned char header[kRecordHeaderBytes];
    std::memset(header, 0, 8);
    std::memcpy(header, file_name.data(), file_name.size() < 8 ? file_name.size() : 8);
    std::memset(header + 8, 0xff, 12);
    std::int32_t head = -1;
    std::memcpy(header + 20, &head, 4);
    std::fwrite(header, 1, sizeof header, f.stream);
  } else {
    std::int32_t head = -1;
    if (std::fseek(f.stream, 20, SEEK_SET) != 0 || std::fread(&head, 4, 1, f.stream) != 1) {
      std::fclose(f.stream);
      f.stream = nullptr;
      return -1;
    }
    f.free_head = head;
  }
  f.storage.assign(static_cast<std::size_t>(cache_size) * static_cast<std::size_t>(record_size), 0);
  f.cache.assign(static_cast<std::size_t>(cache_size), CacheEntry{});
  for (int e = 0; e < cache_size; ++e) {
    f.cache[e].next = (e + 1) % cache_size;
    f.cache[e].buffer = f.storage.data() + static_cast<std::size_t>(e) * static_cast<std::size_t>(record_size);
  }
  f.current = 0;
  if (scratch.size() < static_cast<std::size_t>(record_size)) scratch.resize(static_cast<std::size_t>(record_size));
  f.open = true;
  ++open_files;
  // Generation 0 would stamp changes as clean; it only ever stands while no file is open.
  if (generation == 0) generation = 1;
  return file;
}

void record_close(int file) {
  if (!valid(file)) return;
  RecordFile& f = files[file];
  record_advance_generation();
  flush_file(f);
  std::fclose(f.stream);
  f = RecordFile{};
  if (--open_files == 0) {
    generation = 0;
    std::vector<unsigned char>().swap(scratch);
  }
}

long record_append(int file, const void* record) {
  if (!valid(file)) return -1;
  RecordFile& f = files[file];
  if (f.free_head == -1 && !extend(f)) return -1;
  long number = f.free_head;
  if (number == -1) return -1;
  // The scratch buffer is free again once the batch is made.
  if (record_read(file, number, scratch.data()) == -1) return -1;
  std::int32_t next;
  std::memcpy(&next, scratch.data(), 4);
  f.free_head = next;
  return record_write(file, number, record);
}

long record_read(int file, long number, void* buffer) {
  if (!valid(file)) return -1;
  RecordFile& f = files[file];
  std::size_t size = static_cast<std::size_t>(f.record_size);
  int e = lookup(f, number);
  if (e >= 0) {
    std::memcpy(buffer, f.cache[e].buffer, size);
    return number;
  }
  e = obtain_entry(f);
  if (e < 0) return -1;
  if (!seek(f, number) || std::fread(f.cache[e].buffer, size, 1, f.stream) != 1) return -1;
  f.cache[e].number = number;
  f.cache[e].stamp = 0;
  f.current = e;
  std::memcpy(buffer, f.cache[e].buffer, size);
  return number;
}

long record_write(int file, long number, const void* record) {
  if (!valid(file)) return -1;
  RecordFile& f = files[file];
  int e = lookup(f, number);
  if (e < 0) {
    e = obtain_entry(f);
    if (e < 0) return -1;
    f.current = e;
  }
  fill_entry(f, e, number, generation, record);
  return number;
}

bool record_flush_all() {
  bool ok = true;
  for (RecordFile& f : files) {
    if (!f.open) continue;
    if (!flush_file(f)) ok = false;
    if (std::fflush(f.stream) != 0) ok = false;
  }
  generation = 1;
  return ok;
}

unsigned long record_generation() { return generation; }
void record_advance_generation() { ++generation; }

long record_free_head(int file) { return valid(file) ? files[file].free_head : -1; }

}  // namespace quavi
