#pragma once
// Diagnostic lines for the console (standard output); not part of the user interface.
#include <QString>
#include <string>

namespace rc {

// Writes the line and a line break, then flushes.
void console_line(const std::string& text);
void console_line(const QString& text);
inline void console_line(const char* text) { console_line(std::string(text)); }

}  // namespace rc
