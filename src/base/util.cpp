// Checked allocation and file opening, the key order, the machine epsilon
// and the running extremes.
#include "base/util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"

namespace quavi {

namespace {

struct AccountingLevel {
  long max_bytes = 0;
  long min_bytes = 0;
};

constexpr int kAccountingLevels = 3;

struct Accounting {
  bool on = false;
  int depth = 0;
  AccountingLevel levels[kAccountingLevels];
};

Accounting accounting;

[[noreturn]] void out_of_memory() { fatal(18, memory_usage_text().c_str()); }

void note_allocation() {
  if (accounting.on && accounting.depth > 0) accounting.levels[accounting.depth - 1].min_bytes = 0;
}

}  // namespace

void* alloc_zeroed(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) out_of_memory();
  std::size_t bytes = count * size;
  void* block = std::calloc(bytes ? count : 1, bytes ? size : 1);
  if (!block) out_of_memory();
  note_allocation();
  return block;
}

void* resize_block(void* block, std::size_t size) {
  void* resized = std::realloc(block, size ? size : 1);
  if (!resized) out_of_memory();
  note_allocation();
  return resized;
}

void release_block(void* block) { std::free(block); }

void start_memory_accounting(bool on) {
  accounting.on = on;
  // A fourth level would have nowhere to go; the innermost level is then reused.
  if (accounting.depth < kAccountingLevels) ++accounting.depth;
  accounting.levels[accounting.depth - 1] = AccountingLevel{};
}

std::string memory_usage_text() {
  AccountingLevel level;
  if (accounting.depth > 0) level = accounting.levels[--accounting.depth];
  char text[96];
  std::snprintf(text, sizeof text, "(Max:%ld.%03ld Min:%ld.%03ld KByte)", level.max_bytes / 1024,
                level.max_bytes % 1024, level.min_bytes / 1024, level.min_bytes % 1024);
  return text;
}

std::FILE* open_checked(const std::string& name, const char* mode) {
  // "t" is the text mode of other platforms; here text and binary files are the same.
  char plain_mode[8];
  std::size_t n = 0;
  for (const char* c = mode; *c && n + 1 < sizeof plain_mode; ++c)
    if (*c != 't') plain_mode[n++] = *c;
  plain_mode[n] = '\0';
  std::FILE* file = std::fopen(name.c_str(), plain_mode);
  if (!file) fatal(28, name.c_str(), std::strerror(errno));
  return file;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

int compare_keys(const char* a, const char* b) {
  // strcmp compares as unsigned char, which is the order the tables rely on.
  return std::strcmp(a, b);
}

double machine_epsilon() {
  volatile double e = 1.0;
  volatile double sum = 1.0 + e;
  while (sum > 1.0) {
    e = e / 2.0;
    sum = 1.0 + e;
  }
  return 2.0 * e;
}

void extremes(double& minimum, double& maximum, bool not_first, double value) {
  if (!not_first) {
    minimum = maximum = value;
    return;
  }
  if (value < minimum) minimum = value;
  if (value > maximum) maximum = value;
}

}  // namespace quavi
