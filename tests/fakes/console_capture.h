#pragma once
// Captures what the program writes to standard output (its console lines) while the object lives.
#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

namespace rc::test {

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();  // restores standard output
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    // Everything written so far.
    QByteArray text();

private:
    QTemporaryFile file_;
    int saved_fd_ = -1;
};

}  // namespace rc::test
