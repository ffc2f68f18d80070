// The program's pattern set: one compiled pattern per role, compiled once when a run starts and
// kept until it ends. The input reader, the template outputs, the correlation lists and the plot
// formats find their patterns here by role.
#pragma once

#include <string>
#include <string_view>

#include "input/pattern.h"

namespace quavi {

enum class PatternRole {
  token,          // a quoted text with its quotes, or a run without blank, comma, newline, tab
  integer,        // [0-9]+
  number,         // at least two digits, optional sign and point, no exponent
  date,           // compiled, not used
  time,           // compiled, not used
  identifier,     // [a-zA-Z_][a-zA-Z_0-9]*
  equals,         // [=]
  rest_of_line,   // [^\n]*
  true_words,     // true|1|wahr (not anchored: also inside 10 or untrue)
  false_words,    // false|0|falsch
  comment_start,  // blanks, then ; : or # at the start of the text, and blanks after it
  comma,          // [,]
  list_item,      // [^,]*
  quoted,         // "..." with at least one character between the quotes
  value,          // [^ \t]*  (a value of a key=value pair)
  // Object references, composed from the parts before them.
  component,            // re, ho, hoe, pnr, x, y, z, pc, nx, ny, nz
  object_name,          // [a-zA-Z0-9_]+
  kind_key,             // P K H S A T C a c p z
  signed_kind,          // optional "-" and a kind key
  anchored_kind,        // a signed kind at the start of the text
  bracketed_name,       // an object name in round or square brackets (need not pair)
  signed_reference,     // signed kind and bracketed name, as -K[A7]
  reference,            // kind key and bracketed name, as P(12)
  component_reference,  // signed reference "." component, as P(12).ho
  template_variable,    // "$" and a bracketed component reference, as $(P(12).ho)
  format,               // "%", digits and points, then lf or s
  format_directive,     // .Format(component) [blanks] = format
};
inline constexpr int kPatternRoleCount = static_cast<int>(PatternRole::format_directive) + 1;

// Compiles the whole set. Called by the run driver at the start of a run; a pattern that does
// not compile ends the run with fatal message 67.
void compile_program_patterns();
// Releases the set; called by the run driver at the end of a run.
void release_program_patterns();

// The compiled pattern of `role`. The set is compiled on first use if the driver has not done
// so (tests and tools that read input without a run).
const CompiledPattern& program_pattern(PatternRole role);
// The pattern text of `role`, composed patterns included.
const std::string& program_pattern_text(PatternRole role);

// Compiles `text` or ends the run with fatal message 67 "Interner Fehler bei
// Pattern-Compilation".
CompiledPattern compile_or_fail(std::string_view text);

}  // namespace quavi
