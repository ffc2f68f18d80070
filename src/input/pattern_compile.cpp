// The pattern compiler: recursive descent over the pattern text, appending the byte code of each
// rule.
//
// The code of an alternation is '|' A 'e' B 'e', with A and B branches; three or more branches
// nest to the right, a|b|c giving '|' a 'e' ('|' b 'e' c 'e') 'e'. A group of one branch adds no
// code of its own: it only groups, so its atoms are inlined (and become a closure body when a
// "*", "+" or "?" follows the group). Both choices keep the code unambiguous: every 'e' ends
// exactly one branch, so the interpreter can tell where each branch and alternation ends. (The
// flatter form, where a group also ends in 'e' and a chain of branches shares one terminator,
// compiles "(ab)d|c" and "(ab|d)c" to the same bytes.)
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/pattern.h"
#include "input/pattern_code.h"

namespace quavi {

namespace {

using namespace pattern_code;

constexpr std::size_t kCodeLimit = kPatternCodeLimit - 1;  // room for the NUL
// Nested groups without alternatives produce no code, so the code limit does not bound their
// depth; this limit keeps the compiler's recursion small for any text.
constexpr int kNestingLimit = 200;
// Characters that end a branch's run of atoms (and may not start an atom).
constexpr std::string_view kAtomStops = "^|)]+?*";
constexpr std::string_view kClosureChars = "*+?";

bool is_closure_char(char c) { return kClosureChars.find(c) != std::string_view::npos; }

// '|' b0 'e' ('|' b1 'e' ... b(n-1) 'e') 'e', built from the right without recursion.
std::string alternation_code(const std::vector<std::string>& branches) {
  std::string tail = branches.back();
  for (std::size_t i = branches.size() - 1; i-- > 0;) {
    std::string code;
    code.reserve(branches[i].size() + tail.size() + 3);
    code += kAlternation;
    code += branches[i];
    code += kBranchEnd;
    code += tail;
    code += kBranchEnd;
    tail = std::move(code);
  }
  return tail;
}

class Compiler {
 public:
  explicit Compiler(std::string_view text) : text_(text) {}

  std::optional<std::string> run() {
    std::string code;
    if (!pattern(code, true) || position_ != text_.size() || code.size() > kCodeLimit) return {};
    return code;
  }

 private:
  bool at_end() const { return position_ >= text_.size(); }
  bool next_is(char c) const { return !at_end() && text_[position_] == c; }

  // pattern := branch { "|" branch }. At the top a single branch is closed by 'e'.
  bool pattern(std::string& code, bool top) {
    std::vector<std::string> branches;
    std::size_t total = 0;
    while (true) {
      std::string branch_code;
      if (!branch(branch_code)) return false;
      total += branch_code.size();
      if (total > kCodeLimit) return false;
      branches.push_back(std::move(branch_code));
      if (!next_is('|')) break;
      ++position_;
    }
    if (branches.size() == 1) {
      code += branches.front();
      if (top) code += kBranchEnd;
    } else {
      code += alternation_code(branches);
    }
    return code.size() <= kCodeLimit;
  }

  // branch := [ "^" ] atom { atom }
  bool branch(std::string& code) {
    if (next_is('^')) {
      code += kStart;
      ++position_;
    }
    int atoms = 0;
    while (!at_end() && kAtomStops.find(text_[position_]) == std::string_view::npos) {
      if (!atom(code) || code.size() > kCodeLimit) return false;
      ++atoms;
    }
    return atoms > 0;
  }

  // atom := ( group | class | escape | "." | "$" | literal ) [ "*" | "+" | "?" ]
  bool atom(std::string& code) {
    std::string piece;
    char c = text_[position_++];
    switch (c) {
      case '(':
        if (!group(piece)) return false;
        break;
      case '[':
        if (!char_class(piece)) return false;
        break;
      case '\\': {
        int value = decode_escape(text_, position_);
        if (value <= 0 || value > 255) return false;
        piece += kLiteral;
        piece += static_cast<char>(value);
        break;
      }
      case '.': piece += kAny; break;
      case '$': piece += kEnd; break;
      case '\0': return false;  // would end the NUL-terminated code
      default:
        piece += kLiteral;
        piece += c;
    }
    if (at_end() || !is_closure_char(text_[position_])) {
      code += piece;
      return true;
    }
    char closure = text_[position_++];
    if (piece.size() >= kPatternBodyLimit) return false;
    if (!at_end() && is_closure_char(text_[position_])) return false;
    code += closure;
    code += static_cast<char>(piece.size());
    code += piece;
    return true;
  }

  // group := "(" pattern ")"; the "(" is consumed.
  bool group(std::string& code) {
    if (++depth_ > kNestingLimit) return false;
    if (!pattern(code, false) || !next_is(')')) return false;
    ++position_;
    --depth_;
    return true;
  }

  // One class member: a character or an escape, never NUL.
  bool member(int& value) {
    char c = text_[position_++];
    value = c == '\\' ? decode_escape(text_, position_) : static_cast<unsigned char>(c);
    return value > 0 && value <= 255;
  }

  // class := [ "^" ] { member [ "-" member ] } "]"; the "[" is consumed. A "-" first or right
  // before the "]" is a member itself.
  bool char_class(std::string& code) {
    bool negated = next_is('^');
    if (negated) ++position_;
    std::string members;
    while (!at_end() && text_[position_] != ']') {
      int from = 0;
      if (!member(from)) return false;
      int to = from;
      if (position_ + 1 < text_.size() && text_[position_] == '-' && text_[position_ + 1] != ']') {
        ++position_;
        if (!member(to)) return false;
      }
      for (int value = from; value <= to; ++value) {
        members += static_cast<char>(value);
        if (members.size() >= kPatternBodyLimit) return false;
      }
    }
    if (at_end()) return false;
    ++position_;
    code += negated ? kNegatedClass : kClass;
    code += static_cast<char>(members.size());
    code += members;
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  int depth_ = 0;
};

}  // namespace

bool compile(std::string_view text, CompiledPattern& destination) {
  destination = CompiledPattern{};
  std::optional<std::string> code = Compiler(text).run();
  if (!code) return false;
  destination = pattern_from_code(std::move(*code));
  return true;
}

}  // namespace quavi
