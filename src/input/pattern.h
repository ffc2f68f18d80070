// The pattern engine: the program's own small regular expressions, compiled once into a compact
// byte code and matched by a backtracking interpreter.
//
// Pattern text: literals, "." any character, "^" at a branch start (start of the subject), "$"
// (end of the subject), "[...]" and "[^...]" classes with ranges, "(...)" groups, "|"
// alternatives, and one "*", "+" or "?" after an atom. "\" escapes: n t r b f, one to three octal
// digits (codes 1 to 255), any other character stands for itself.
//
// Matching is deliberately not POSIX:
// - the match starts at the leftmost position; positions are tried only while characters are
//   left, so an empty subject (or an empty rest of one) never matches, not even "x*";
// - of two alternatives the one ending further right wins, the later one on equal ends;
// - a closure body is matched on its own and never re-entered: "*" and "+" take as many
//   repetitions as the body gives and back off one repetition at a time, but "*" tries zero
//   repetitions only when its body does not match at all; "?" tries one, then none.
// A repetition that consumes nothing ends the closure (the text would otherwise loop).
//
// Limits: a compiled pattern holds at most 4095 code bytes (a 4096-byte buffer with its NUL);
// a class or closure body must be shorter than 256 bytes; groups nest at most 200 deep.
// Longer patterns fail to compile. Matching is memoised, so its work grows linearly with the
// subject for any fixed pattern and its recursion depth is bounded by the code length (see
// pattern_match.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavi {

inline constexpr std::size_t kPatternCodeLimit = 4096;  // bytes including the closing NUL
inline constexpr std::size_t kPatternBodyLimit = 256;   // a class or closure body is shorter

// A compiled pattern. Filled only by `compile` (or `pattern_from_code`); a default-constructed
// pattern matches nothing.
class CompiledPattern {
 public:
  // The byte code (without its NUL): operations 'c' x, '.', '^', '$', '[' n members,
  // ']' n members, '*' '+' '?' n body, '|' A 'e' B 'e', and 'e'.
  const std::string& code() const { return code_; }
  bool empty() const { return code_.empty(); }

 private:
  friend bool compile(std::string_view text, CompiledPattern& destination);
  friend CompiledPattern pattern_from_code(std::string code);
  friend class PatternMatcher;

  std::string code_;
  // Where the interpreter goes after the operation at each code position ('e' and '|').
  std::vector<std::uint16_t> next_;
  // Memo slot of each closure and alternation, -1 elsewhere.
  std::vector<std::int16_t> slot_;
  int slot_count_ = 0;
};

// Compiles `text` into `destination`. False (destination emptied) on a syntax error, text left
// over, a class or closure body of 256 bytes or more, or code longer than the buffer.
bool compile(std::string_view text, CompiledPattern& destination);

// Wraps raw byte code as a pattern, checking its structure. Code the interpreter cannot walk
// writes "In match_term:  can't happen" to standard error and ends the run with exit code 1.
// Only diagnostics and tests need it; `compile` never produces such code.
CompiledPattern pattern_from_code(std::string code);

// The outcome of the most recent match, kept process-wide (the program is single-threaded).
// `start` is the index of the match in the text handed to the match call, `offset` its distance
// from where the search began (the same as `start` unless a search continues inside a text),
// `length` its length. `found` is false after a search without a match.
struct MatchResult {
  bool found = false;
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t offset = 0;
};
const MatchResult& last_match();

// Searches `subject` from `from` for the leftmost match and returns its start (an index into
// `subject`), or nothing; sets `last_match()`. "^" means position 0 of `subject`, not `from`.
std::optional<std::size_t> match(std::string_view subject, const CompiledPattern& pattern,
                                 std::size_t from = 0);

// As `match`, and copies the matched text into `output` (emptied when nothing matches). Returns
// the position right after the match. The template outputs (".Modell") will call it.
std::optional<std::size_t> match_copy(std::string_view subject, const CompiledPattern& pattern,
                                      std::string& output);

// Replaces every match of `pattern_text` in `text` by `replacement` and returns the number of
// replacements. In the replacement "&" stands for the matched text, a "\" escape for its
// character, anything else for itself. The search continues after each match in the original
// text; after an empty match the next character is kept and the search goes on behind it.
// A pattern text that does not compile is an internal error: fatal 67. For the template outputs.
int substitute_all(std::string_view pattern_text, std::string_view replacement, std::string& text);

}  // namespace quavi
