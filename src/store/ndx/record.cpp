// record: fixed-size record files with a write-back cache ring per file and process-wide
// write generations.
//
// The cache is a ring of entries {record number, stamp, buffer}; stamp 0 means clean, any other
// value is the generation of the last change. A flush writes changes of older generations and
// keeps those of the current one in the cache, so that a record being built up over several
// writes of one insertion reaches the file once.
#include "store/ndx/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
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

// The file's bytes in blocks read whole, so that the records a table reads at random come from
// memory after the first touch of their block instead of a seek and a read each. Writes go
// through to the file at once and into a block that is held, so the file has every record the
// cache ring let go of the moment it lets go: a run killed or ending on a message leaves no
// record only in memory.
struct BlockCache {
  static constexpr long kBlockBytes = 64 * 1024;
  static constexpr std::size_t kBlocks = 256;  // at most 16 MB per file
  std::vector<int> slot_of;                    // by block number: slot or -1
  std::vector<long> block_in;                  // by slot: block number
  std::vector<std::unique_ptr<unsigned char[]>> data;
  std::size_t next_victim = 0;
};

struct RecordFile {
  bool open = false;
  int fd = -1;
  long length = 0;  // bytes in the file
  BlockCache blocks;
  std::string name;
  int record_size = 0;
  long free_head = -1;
  long head_in_file = -1;     // the free head as the file's header holds it
  std::vector<int> due;       // flush_file: entries to write, by record number
  std::vector<unsigned char> run;  // flush_file: adjacent records written at once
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

// The block holding byte `at`, read from the file unless it is held; nullptr when the read
// fails. Bytes past the end of the file read as zeros, as the file gives them once it grows.
unsigned char* block_at(RecordFile& f, long at) {
  BlockCache& c = f.blocks;
  std::size_t block = static_cast<std::size_t>(at / BlockCache::kBlockBytes);
  if (block < c.slot_of.size() && c.slot_of[block] >= 0) return c.data[static_cast<std::size_t>(c.slot_of[block])].get();
  if (block >= c.slot_of.size()) c.slot_of.resize(block + 1 + block / 2, -1);
  std::size_t slot;
  if (c.data.size() < BlockCache::kBlocks) {
    slot = c.data.size();
    c.data.emplace_back(new unsigned char[BlockCache::kBlockBytes]);
    c.block_in.push_back(-1);
  } else {
    slot = c.next_victim;
    c.next_victim = (c.next_victim + 1) % BlockCache::kBlocks;
    c.slot_of[static_cast<std::size_t>(c.block_in[slot])] = -1;
  }
  unsigned char* bytes = c.data[slot].get();
  off_t start = static_cast<off_t>(block) * BlockCache::kBlockBytes;
  std::size_t got = 0;
  while (got < static_cast<std::size_t>(BlockCache::kBlockBytes) && start + static_cast<off_t>(got) < f.length) {
    ssize_t n = ::pread(f.fd, bytes + got, static_cast<std::size_t>(BlockCache::kBlockBytes) - got,
                        start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      c.block_in[slot] = -1;
      if (n == 0) errno = EIO;
      return nullptr;
    }
    got += static_cast<std::size_t>(n);
  }
  std::memset(bytes + got, 0, static_cast<std::size_t>(BlockCache::kBlockBytes) - got);
  c.block_in[slot] = static_cast<long>(block);
  c.slot_of[block] = static_cast<int>(slot);
  return bytes;
}

// `size` bytes at `at` into `out`; false past the end of the file or when a read fails.
bool read_bytes(RecordFile& f, long at, void* out, std::size_t size) {
  if (at < 0 || at + static_cast<long>(size) > f.length) return false;
  auto* to = static_cast<unsigned char*>(out);
  while (size > 0) {
    unsigned char* block = block_at(f, at);
    if (!block) return false;
    long inside = at % BlockCache::kBlockBytes;
    std::size_t part = std::min(size, static_cast<std::size_t>(BlockCache::kBlockBytes - inside));
    std::memcpy(to, block + inside, part);
    to += part;
    at += static_cast<long>(part);
    size -= part;
  }
  return true;
}

bool write_bytes(RecordFile& f, long at, const void* in, std::size_t size) {
  if (at < 0) return false;
  const auto* from = static_cast<const unsigned char*>(in);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(f.fd, from + done, size - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  if (at + static_cast<long>(size) > f.length) f.length = at + static_cast<long>(size);
  BlockCache& c = f.blocks;
  for (long pos = at; pos < at + static_cast<long>(size);) {
    std::size_t block = static_cast<std::size_t>(pos / BlockCache::kBlockBytes);
    long inside = pos % BlockCache::kBlockBytes;
    long part = std::min(at + static_cast<long>(size) - pos, BlockCache::kBlockBytes - inside);
    if (block < c.slot_of.size() && c.slot_of[block] >= 0)
      std::memcpy(c.data[static_cast<std::size_t>(c.slot_of[block])].get() + inside, from + (pos - at),
                  static_cast<std::size_t>(part));
    pos += part;
  }
  return true;
}

bool write_at(RecordFile& f, long number, const void* record) {
  return write_bytes(f, number, record, static_cast<std::size_t>(f.record_size));
}

bool write_free_head(RecordFile& f) {
  std::int32_t head = static_cast<std::int32_t>(f.free_head);
  return write_bytes(f, 20, &head, 4);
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

// Writes the changes of older generations and empties their entries. Records next to each
// other in the file go out in one write: a walk that changes every record of a table would
// otherwise cost one system call per record.
bool write_changes(RecordFile& f) {
  std::vector<int>& due = f.due;
  due.clear();
  for (int e = 0; e < f.cache_size; ++e) {
    const CacheEntry& entry = f.cache[static_cast<std::size_t>(e)];
    if (entry.number != -1 && entry.stamp != 0 && entry.stamp != generation) due.push_back(e);
  }
  std::sort(due.begin(), due.end(), [&f](int a, int b) {
    return f.cache[static_cast<std::size_t>(a)].number < f.cache[static_cast<std::size_t>(b)].number;
  });
  const std::size_t size = static_cast<std::size_t>(f.record_size);
  for (std::size_t first = 0; first < due.size();) {
    std::size_t last = first;
    while (last + 1 < due.size() &&
           f.cache[static_cast<std::size_t>(due[last + 1])].number ==
               f.cache[static_cast<std::size_t>(due[last])].number + f.record_size)
      ++last;
    const long start = f.cache[static_cast<std::size_t>(due[first])].number;
    bool written;
    if (last == first) {
      written = write_at(f, start, f.cache[static_cast<std::size_t>(due[first])].buffer);
    } else {
      f.run.resize((last - first + 1) * size);
      for (std::size_t k = first; k <= last; ++k)
        std::memcpy(f.run.data() + (k - first) * size, f.cache[static_cast<std::size_t>(due[k])].buffer, size);
      written = write_bytes(f, start, f.run.data(), f.run.size());
    }
    if (!written) return false;
    for (std::size_t k = first; k <= last; ++k) {
      CacheEntry& entry = f.cache[static_cast<std::size_t>(due[k])];
      entry.number = -1;
      entry.stamp = 0;
    }
    first = last + 1;
  }
  return true;
}

bool flush_file(RecordFile& f) {
  if (!write_changes(f)) return false;
  for (CacheEntry& entry : f.cache) {
    if (entry.number == -1) continue;
    if (entry.stamp != 0)
      entry.stamp = 1;  // changed in this generation: stays cached
    else
      entry.number = -1;
  }
  // The head in the file is rewritten only when it changed: a flush happens at nearly every
  // read that misses the ring, for every open file.
  if (f.free_head == f.head_in_file) return true;
  if (!write_free_head(f)) return false;
  f.head_in_file = f.free_head;
  return true;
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
  if (fstatvfs(f.fd, &info) != 0) return true;
  return info.f_bavail <= 1;
}

// Adds up to a batch of free records at the end of the file; false when none could be added.
bool extend(RecordFile& f) {
  long end = f.length;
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
  f.fd = ::open(file_name.c_str(), create_new ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0666);
  if (f.fd < 0) return -1;
  struct stat info;
  if (::fstat(f.fd, &info) != 0) {
    ::close(f.fd);
    f = RecordFile{};
    return -1;
  }
  f.length = static_cast<long>(info.st_size);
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
    write_bytes(f, 0, header, sizeof header);
  } else {
    std::int32_t head = -1;
    if (!read_bytes(f, 20, &head, 4)) {
      ::close(f.fd);
      f = RecordFile{};
      return -1;
    }
    f.free_head = head;
    f.head_in_file = head;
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
  ::close(f.fd);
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
  if (!read_bytes(f, number, f.cache[e].buffer, size)) return -1;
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
  }
  generation = 1;
  return ok;
}

unsigned long record_generation() { return generation; }
void record_advance_generation() { ++generation; }

long record_free_head(int file) { return valid(file) ? files[file].free_head : -1; }

}  // namespace quavi
