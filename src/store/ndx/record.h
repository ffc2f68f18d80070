// record: the record file of a disk table, fixed-size records addressed by their byte offset
// (the record number, never 0), with a write-back cache ring per file.
//
// File layout: the first 8 bytes of the file's name as given at creation, three 32-bit words
// -1, the head of the free-record list (signed 32-bit, -1 = empty) at offset 20, then the
// records from offset 24. A free record holds the number of the next free record in its first
// 4 bytes. The file grows in batches of 10 free records, handed out from the highest offset
// down.
//
// Write generations: a process-wide counter that grows at every insertion into a disk table and
// at every closing of a record file, and is set back to 1 by every flush of all files. A cached
// record changed in the current generation stays in the cache over a flush; older changes are
// written. Data reach the file at once when written but are never forced to the disk: the files
// are temporary and no later run reads them. Reads come from 64 KB blocks of the file held in
// memory (at most 16 MB per file), so that a table read at random costs no system call per
// record once its blocks are held.
//
// At most 6 record files are open at a time. Append, Read and Write report failures with -1
// and no message; the table layer decides what to do.
#pragma once

#include <string>

namespace quavi {

inline constexpr int kMaxRecordFiles = 6;
inline constexpr int kRecordHeaderBytes = 24;
inline constexpr int kRecordBatch = 10;

// File number 0..5, or -1 when six files are open, the file cannot be opened (errno tells why)
// or an allocation fails. `create_new` makes the file ("w+b"), else an existing file is opened
// ("r+b") and its free head read. A record size below 4 prints "Look at %s:%d" and ends the run
// with exit code 1.
int record_create(const std::string& file_name, int record_size, int cache_size, bool create_new);
// Advances the generation, flushes and closes the file and releases its cache. Closing the last
// open file sets the generation to 0.
void record_close(int file);

// Stores `record` in a free record (extending the file when none is free); its number or -1.
long record_append(int file, const void* record);
// Copies record `number` into `buffer`; `number` or -1 on a seek or read failure.
long record_read(int file, long number, void* buffer);
// Replaces record `number` (in the cache; the file follows at a flush); returns `number`.
long record_write(int file, long number, const void* record);

// Flushes every open record file and sets the generation to 1; false when a write failed.
bool record_flush_all();

// The write generation.
unsigned long record_generation();
void record_advance_generation();

// The free-list head of an open file (for tests and statistics).
long record_free_head(int file);

}  // namespace quavi
