#include "common/console.h"

#include <cstdio>

namespace rc {

void console_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void console_line(const QString& text) { console_line(text.toStdString()); }

}  // namespace rc
