// One line to the host's log: printf-style, at most 1023 characters, no newline added. Lines are
// dropped while the host has registered no callback. Safe on any thread.
#pragma once

namespace plugin {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void LogLine(const char* format, ...);

}  // namespace plugin
