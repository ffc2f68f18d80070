// The pattern interpreter: a backtracking matcher over the byte code, and the searches built on
// it (match, match and copy, substitute all).
//
// Why it cannot run away. The interpreter is a function m(pc, s): the end of the match of the
// code from position pc to the end of its region (the whole code, or a closure body) starting at
// subject position s, or none. It depends on nothing else ("^" tests s == 0, "$" tests s == n),
// so its value at every closure and alternation is memoised per (item, s). Each such state is
// computed once, which bounds the work of a whole search by the number of items times the
// subject length, whatever the nesting; the memo is shared by all start positions of a search.
// Repetitions of "*" and "+" are walked in a loop, not by recursion, and every recursive call
// moves to a later code position, so the recursion depth is bounded by the code length (at most
// 4095 bytes, three frames per closure or alternation) and never by the subject.
// The memo of one search may hold at most kMemoBudget entries; a search that would need more
// gives up and reports no match. That is the only place where the bound could change a result,
// and it cannot for the program: input lines (4097 characters) stay below the budget with any
// pattern that compiles, and the program's own patterns (at most 26 closures and alternations)
// stay below it for subjects of up to 300000 characters. Only patterns of hundreds of closures,
// each visited at every position of a subject of tens of thousands of characters, reach it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "input/pattern.h"
#include "input/pattern_code.h"

namespace quavi {

using namespace pattern_code;

namespace {

MatchResult match_result;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr int kNoMatch = -1;
constexpr std::int32_t kUnknown = -2;
// Memo entries of one search: 2^23 (32 MiB). Lines of up to 4097 characters stay below it with
// any pattern that compiles (at most 1365 closures and alternations, each with at most
// 4098 / kMemoPage + 1 pages).
constexpr std::size_t kMemoBudget = std::size_t{1} << 23;
constexpr std::size_t kMemoPage = 256;

std::size_t operand(const std::string& code, std::size_t pc) {
  return static_cast<unsigned char>(code[pc + 1]);
}

void record_match(bool found, std::size_t start, std::size_t length, std::size_t from) {
  match_result = MatchResult{found, start, length, found ? start - from : 0};
}

[[noreturn]] void corrupt_code() {
  std::fputs("In match_term:  can't happen\n", stderr);
  throw RunEnd{1};
}

}  // namespace

class PatternMatcher {
 public:
  // Fills the jump targets and memo slots of `pattern`; false when its code cannot be walked.
  static bool link(CompiledPattern& pattern) {
    const std::size_t size = pattern.code_.size();
    pattern.next_.assign(size, 0);
    pattern.slot_.assign(size, -1);
    pattern.slot_count_ = 0;
    return link_items(pattern, 0, size, false) == size;
  }

  PatternMatcher(const CompiledPattern& pattern, std::string_view subject)
      : pattern_(pattern),
        code_(pattern.code_),
        subject_(subject),
        length_(static_cast<int>(subject.size())),
        memo_(static_cast<std::size_t>(pattern.slot_count_)) {}

  // The leftmost match starting at or after `from`: (start, end). Nothing when there is none or
  // the search gave up.
  std::optional<std::pair<int, int>> search(int from) {
    for (int start = from; start < length_; ++start) {
      int end = run(0, code_.size(), start);
      if (gave_up_) return {};
      if (end >= 0) return std::make_pair(start, end);
    }
    return {};
  }

 private:
  // Walks the items from `pc` to `limit`. With `branch` set it stops at the 'e' that ends the
  // branch and returns that position; otherwise it returns `limit`. kNone for corrupt code.
  static std::size_t link_items(CompiledPattern& pattern, std::size_t pc, std::size_t limit,
                                bool branch) {
    const std::string& code = pattern.code_;
    while (pc < limit) {
      switch (code[pc]) {
        case kLiteral:
          if (pc + 2 > limit) return kNone;
          pc += 2;
          break;
        case kAny:
        case kStart:
        case kEnd: ++pc; break;
        case kClass:
        case kNegatedClass:
          if (pc + 2 > limit || pc + 2 + operand(code, pc) > limit) return kNone;
          pc += 2 + operand(code, pc);
          break;
        case kStar:
        case kPlus:
        case kOptional: {
          if (pc + 2 > limit) return kNone;
          std::size_t body_end = pc + 2 + operand(code, pc);
          if (body_end > limit || link_items(pattern, pc + 2, body_end, false) != body_end)
            return kNone;
          pattern.slot_[pc] = static_cast<std::int16_t>(pattern.slot_count_++);
          pc = body_end;
          break;
        }
        case kAlternation: {
          std::size_t a_end = link_items(pattern, pc + 1, limit, true);
          if (a_end == kNone) return kNone;
          std::size_t b_end = link_items(pattern, a_end + 1, limit, true);
          if (b_end == kNone) return kNone;
          pattern.next_[pc] = static_cast<std::uint16_t>(a_end + 1);
          pattern.next_[a_end] = static_cast<std::uint16_t>(b_end + 1);
          pattern.next_[b_end] = static_cast<std::uint16_t>(b_end + 1);
          pattern.slot_[pc] = static_cast<std::int16_t>(pattern.slot_count_++);
          pc = b_end + 1;
          break;
        }
        case kBranchEnd:
          if (branch) return pc;
          pattern.next_[pc] = static_cast<std::uint16_t>(pc + 1);
          ++pc;
          break;
        default: return kNone;
      }
    }
    return branch ? kNone : pc;
  }

  // m(pc, s) for the region ending at `end`: simple operations in a loop, the first closure or
  // alternation (with everything after it) through its memo.
  int run(std::size_t pc, std::size_t end, int s) {
    while (pc < end) {
      const char op = code_[pc];
      switch (op) {
        case kLiteral:
          if (s >= length_ || subject_[s] != code_[pc + 1]) return kNoMatch;
          ++s;
          pc += 2;
          break;
        case kAny:
          if (s >= length_) return kNoMatch;
          ++s;
          ++pc;
          break;
        case kStart:
          if (s != 0) return kNoMatch;
          ++pc;
          break;
        case kEnd:
          if (s != length_) return kNoMatch;
          ++pc;
          break;
        case kClass:
        case kNegatedClass: {
          const std::size_t count = operand(code_, pc);
          if (s >= length_) return kNoMatch;
          std::string_view members(code_.data() + pc + 2, count);
          bool member = members.find(subject_[s]) != std::string_view::npos;
          if (member != (op == kClass)) return kNoMatch;
          ++s;
          pc += 2 + count;
          break;
        }
        case kBranchEnd: pc = pattern_.next_[pc]; break;
        default: return item(pc, end, s);
      }
    }
    return s;
  }

  int item(std::size_t pc, std::size_t end, int s) {
    const int slot = pattern_.slot_[pc];
    std::int32_t* cell = memo_cell(slot, s);
    if (!cell) return kNoMatch;
    if (*cell != kUnknown) return *cell;
    int result = kNoMatch;
    switch (code_[pc]) {
      case kStar:
      case kPlus: result = repetition(pc, end, s, slot); break;
      case kOptional: result = optional(pc, end, s); break;
      case kAlternation: result = alternation(pc, end, s); break;
      default: corrupt_code();
    }
    if (gave_up_) return kNoMatch;
    *cell = result;  // memo pages never move
    return result;
  }

  // "*" and "+": closure(s) = closure(t) or else rest(t) when the body matches s..t; when it
  // does not, rest(s) for "*" and none for "+". The chain of body ends is walked forwards until
  // a known value, then the values are filled in backwards, each one memoised.
  int repetition(std::size_t pc, std::size_t end, int s, int slot) {
    const bool star = code_[pc] == kStar;
    const std::size_t body = pc + 2;
    const std::size_t after = body + operand(code_, pc);
    const std::size_t base = chain_.size();
    chain_.push_back(s);
    while (!gave_up_) {
      const int p = chain_.back();
      std::int32_t* cell = memo_cell(slot, p);
      if (!cell || (p != s && *cell != kUnknown)) break;
      const int t = run(body, after, p);
      if (t == kNoMatch || t == p) {
        // No further repetition; one that consumed nothing counts as matched.
        const int value = (star || t == p) ? run(after, end, p) : kNoMatch;
        *cell = value;
        break;
      }
      chain_.push_back(t);
    }
    for (std::size_t i = chain_.size() - 1; i-- > base && !gave_up_;) {
      std::int32_t* cell = memo_cell(slot, chain_[i]);
      if (!cell) break;
      const int t = chain_[i + 1];
      int value = *memo_cell(slot, t);
      if (value == kNoMatch) value = run(after, end, t);
      *cell = value;
    }
    chain_.resize(base);
    if (gave_up_) return kNoMatch;
    return *memo_cell(slot, s);
  }

  // "?": the body followed by the rest, else the rest alone.
  int optional(std::size_t pc, std::size_t end, int s) {
    const std::size_t body = pc + 2;
    const std::size_t after = body + operand(code_, pc);
    const int t = run(body, after, s);
    if (t != kNoMatch) {
      const int result = run(after, end, t);
      if (result != kNoMatch) return result;
    }
    return run(after, end, s);
  }

  // Branch A with the rest; unless that reached the subject's end, branch B with the rest. The
  // end further right wins (B on equal ends, which gives the same end).
  int alternation(std::size_t pc, std::size_t end, int s) {
    const int a = run(pc + 1, end, s);
    if (a == length_) return a;
    const int b = run(pattern_.next_[pc], end, s);
    return std::max(a, b);
  }

  // The memo entry of (slot, s), or nullptr (and the search gives up) when a new page would
  // exceed the budget. Pages of kMemoPage positions are made on first use, so a slot visited
  // at a few positions of a long subject costs little.
  std::int32_t* memo_cell(int slot, int s) {
    std::vector<std::unique_ptr<std::int32_t[]>>& pages = memo_[static_cast<std::size_t>(slot)];
    if (pages.empty()) pages.resize(static_cast<std::size_t>(length_) / kMemoPage + 1);
    std::unique_ptr<std::int32_t[]>& page = pages[static_cast<std::size_t>(s) / kMemoPage];
    if (!page) {
      if (memo_entries_ + kMemoPage > kMemoBudget) {
        gave_up_ = true;
        return nullptr;
      }
      page = std::make_unique<std::int32_t[]>(kMemoPage);
      std::fill_n(page.get(), kMemoPage, kUnknown);
      memo_entries_ += kMemoPage;
    }
    return &page[static_cast<std::size_t>(s) % kMemoPage];
  }

  const CompiledPattern& pattern_;
  const std::string& code_;
  std::string_view subject_;
  int length_;
  std::vector<std::vector<std::unique_ptr<std::int32_t[]>>> memo_;  // per slot, per page
  std::size_t memo_entries_ = 0;
  std::vector<int> chain_;  // body ends of the repetitions being walked, innermost on top
  bool gave_up_ = false;
};

CompiledPattern pattern_from_code(std::string code) {
  CompiledPattern pattern;
  if (code.size() >= kPatternCodeLimit) corrupt_code();
  pattern.code_ = std::move(code);
  if (!PatternMatcher::link(pattern)) corrupt_code();
  return pattern;
}

const MatchResult& last_match() { return match_result; }

namespace {

// Subjects are indexed with int; longer ones are never searched.
bool searchable(std::string_view subject, const CompiledPattern& pattern, std::size_t from) {
  return !pattern.empty() && from < subject.size() &&
         subject.size() < static_cast<std::size_t>(INT_MAX);
}

// Appends the replacement for `matched`: "&" the matched text, "\" escapes their character.
void append_replacement(std::string& out, std::string_view replacement, std::string_view matched) {
  for (std::size_t i = 0; i < replacement.size();) {
    char c = replacement[i++];
    if (c == '&') {
      out += matched;
    } else if (c == '\\' && i < replacement.size()) {
      int value = decode_escape(replacement, i);
      if (value > 0 && value <= 255) out += static_cast<char>(value);
    } else {
      out += c;
    }
  }
}

}  // namespace

std::optional<std::size_t> match(std::string_view subject, const CompiledPattern& pattern,
                                 std::size_t from) {
  record_match(false, 0, 0, 0);
  if (!searchable(subject, pattern, from)) return {};
  PatternMatcher matcher(pattern, subject);
  std::optional<std::pair<int, int>> found = matcher.search(static_cast<int>(from));
  if (!found) return {};
  const auto start = static_cast<std::size_t>(found->first);
  record_match(true, start, static_cast<std::size_t>(found->second - found->first), from);
  return start;
}

std::optional<std::size_t> match_copy(std::string_view subject, const CompiledPattern& pattern,
                                      std::string& output) {
  output.clear();
  std::optional<std::size_t> start = match(subject, pattern);
  if (!start) return {};
  output.assign(subject.substr(*start, match_result.length));
  return *start + match_result.length;
}

int substitute_all(std::string_view pattern_text, std::string_view replacement, std::string& text) {
  CompiledPattern pattern;
  if (!compile(pattern_text, pattern)) fatal(67);
  record_match(false, 0, 0, 0);
  if (!searchable(text, pattern, 0)) return 0;
  // The searches all run over the original text, so they share one memo.
  const std::string original = text;
  PatternMatcher matcher(pattern, original);
  std::string result;
  std::size_t position = 0;
  int count = 0;
  while (position < original.size()) {
    std::optional<std::pair<int, int>> found = matcher.search(static_cast<int>(position));
    if (!found) break;
    const auto start = static_cast<std::size_t>(found->first);
    const auto length = static_cast<std::size_t>(found->second - found->first);
    record_match(true, start, length, position);
    result.append(original, position, start - position);
    append_replacement(result, replacement, std::string_view(original).substr(start, length));
    ++count;
    position = start + length;
    if (length == 0) result += original[position++];
  }
  result.append(original, position, std::string::npos);
  text = std::move(result);
  return count;
}

}  // namespace quavi
