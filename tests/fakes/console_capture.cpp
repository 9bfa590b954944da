#include "fakes/console_capture.h"

#include <cstdio>
#include <unistd.h>

namespace rc::test {

ConsoleCapture::ConsoleCapture() {
    if (!file_.open()) return;
    std::fflush(stdout);
    saved_fd_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
}

ConsoleCapture::~ConsoleCapture() {
    if (saved_fd_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
    ::close(saved_fd_);
    // Show what was captured, so a failing test still has its console lines.
    const QByteArray captured = text();
    std::fwrite(captured.constData(), 1, static_cast<size_t>(captured.size()), stdout);
    std::fflush(stdout);
}

QByteArray ConsoleCapture::text() {
    std::fflush(stdout);
    QFile f(file_.fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace rc::test
