// The table of numbered message texts: every diagnostic the program prints is one of these
// printf formats, addressed by its number. The number is part of the interface: it appears in
// each printed line and a fatal message's number is the process exit code.
#pragma once

namespace quavi {

inline constexpr int kMessageCount = 236;

// How a stage gives the message. `unused` entries are kept so that the numbers stay fixed.
enum class MessageKind { fatal, warning, log, unused, warning_or_fatal };

struct MessageEntry {
  const char* text;  // printf format, single-byte Latin-1 (cp850 for 60 and 155)
  MessageKind kind;
};

// `number` must be in [0, kMessageCount).
const MessageEntry& message_entry(int number);

}  // namespace quavi
