/*
 * Formats the message into a fixed stack buffer and forwards that text to the host unless
 * vsnprintf reports an error.
 */
#include "LogLine.h"

#include <cstdarg>
#include <cstdio>

#include "FFGLLog.h"

namespace plugin {

void LogLine(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (written < 0) return;
    ffgl::ForwardLogText(line);
}

}  // namespace plugin
