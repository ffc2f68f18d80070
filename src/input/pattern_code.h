// The byte code of compiled patterns, shared by the compiler and the interpreter, and the
// backslash escapes that patterns and replacement texts have in common.
#pragma once

#include <cstddef>
#include <string_view>

namespace quavi::pattern_code {

// One byte per operation; operands follow where noted.
inline constexpr char kLiteral = 'c';       // 'c' x
inline constexpr char kAny = '.';
inline constexpr char kStart = '^';
inline constexpr char kEnd = '$';
inline constexpr char kClass = '[';         // '[' n m1..mn
inline constexpr char kNegatedClass = ']';  // ']' n m1..mn
inline constexpr char kStar = '*';          // '*' n body
inline constexpr char kPlus = '+';          // '+' n body
inline constexpr char kOptional = '?';      // '?' n body
inline constexpr char kAlternation = '|';   // '|' A 'e' B 'e'
inline constexpr char kBranchEnd = 'e';

// Decodes the escape whose character(s) follow a backslash at `text[position]`: n t r b f, one to
// three octal digits, or the character itself. Advances `position` past it and returns the code
// (an octal escape may give 0 or more than 255; callers decide), or -1 when the text ends there.
inline int decode_escape(std::string_view text, std::size_t& position) {
  if (position >= text.size()) return -1;
  char c = text[position];
  auto is_octal = [](char d) { return d >= '0' && d <= '7'; };
  if (is_octal(c)) {
    int value = 0;
    for (int digits = 0; digits < 3 && position < text.size() && is_octal(text[position]); ++digits)
      value = value * 8 + (text[position++] - '0');
    return value;
  }
  ++position;
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'b': return '\b';
    case 'f': return '\f';
    default: return static_cast<unsigned char>(c);
  }
}

}  // namespace quavi::pattern_code
