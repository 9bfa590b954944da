#include "common/console.h"

#include <cstdio>

namespace rc {

void console_line(const std::string& text) {
    // One write per line: the stream locks each call, so lines from several threads never mix.
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void console_line(const QString& text) { console_line(text.toStdString()); }

}  // namespace rc
