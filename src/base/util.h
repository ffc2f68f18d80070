// Small services used everywhere instead of the raw library calls: allocation that never
// returns without memory (fatal 18), file opening that never returns without a stream
// (fatal 28), the key order of the tables, the machine epsilon and a
// running minimum/maximum. Callers never check these for failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quavi {

// count × size zero bytes; fatal 18 when there is no memory (or the size overflows).
void* alloc_zeroed(std::size_t count, std::size_t size);
// Block of `size` bytes keeping the old contents up to the smaller size; nullptr allocates.
void* resize_block(void* block, std::size_t size);
// nullptr is ignored.
void release_block(void* block);

// Memory accounting: a stack of up to three levels with a "Max" and a "Min" byte counter.
// Nothing raises the counters, so the usage text reads zero throughout a run.
void start_memory_accounting(bool on);
// "(Max:%ld.%03ld Min:%ld.%03ld KByte)" of the current level; closes the level.
std::string memory_usage_text();

// fopen with a standard mode ("rt", "wt", "rb", ...); fatal 28 "'%s' %s" with the name and the
// system's reason when it fails. Files written for the user go through OutputFile instead.
std::FILE* open_checked(const std::string& name, const char* mode);

// `text` without the blanks, tabs and line ends around it: a value or a line as a message
// cites it.
std::string_view trimmed(std::string_view text);

// Byte-wise order of NUL-terminated keys, bytes unsigned: "%10ld" ids sort numerically.
int compare_keys(const char* a, const char* b);

// Smallest power of two e with 1 + e > 1 in double arithmetic (2^-52 with IEEE doubles).
double machine_epsilon();

// Running extremes: the first value (not_first false) sets both. For the bounding boxes of the
// 3D scene.
void extremes(double& minimum, double& maximum, bool not_first, double value);

}  // namespace quavi
