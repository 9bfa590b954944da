// Read-only analysis of the board on a serial port, as a console command.
#include <QCoreApplication>

#include <csignal>

#include "analysis/analysis_commands.h"
#include "analysis/command_runner.h"
#include "common/process_guard.h"

namespace {
void on_interrupt(int) { rc::interrupt_requested().store(true); }
}  // namespace

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QCoreApplication app(argc, argv);
    rc::interrupt_requested();  // the flag exists before the handler can touch it
    std::signal(SIGINT, on_interrupt);
    return rc::hardware_analyzer_main(app.arguments());
}
