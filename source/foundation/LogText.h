#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Brannor::Velk {

// The most bytes of an outside text that go into one log line.
inline constexpr std::size_t kLogTextBound = 1024;

// A text from outside (a peer's, a server's, another process's) as it may go into a log line. What
// could start a forged line, move a terminal's cursor or turn the line around in a viewer is written
// as an escape: C0 controls and DEL as "\n", "\r", "\t" or "\xNN", C1 controls, the line and
// paragraph separators and the bidirectional controls as "\uNNNN", and every byte that is not part
// of valid UTF-8 as "\xNN". At most maxBytes of the text are taken (never half a character); a
// longer text is followed by its full length, so that a peer cannot fill the log.
std::string textForLog(std::string_view text, std::size_t maxBytes = kLogTextBound);

}  // namespace Brannor::Velk
