#include <QDir>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <new>

#include "app/single_instance.h"
#include "app/startup.h"
#include "common/child_process.h"
#include "common/process_guard.h"

// The program takes --help, --version and "--screenshot FILE" (a review aid: the window grabbed
// into FILE as a PNG 2.5 s after it is shown, then the program ends); see usage_text.
int main(int argc, char** argv) {
    rc::open_standard_descriptors();
    rc::ignore_broken_pipes();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const rc::CommandLine line = rc::read_command_line(arguments);
    switch (line.action) {
    case rc::CommandLine::Action::Help:
        std::fputs(rc::usage_text(rc::make_app_paths(QString()).data_dir).toLocal8Bit().constData(), stdout);
        return 0;
    case rc::CommandLine::Action::Version:
        std::printf("reefcanvas %s\n", REEFCANVAS_VERSION);
        return 0;
    case rc::CommandLine::Action::Wrong:
        std::fprintf(stderr, "reefcanvas: %s\n\n%s", line.error.toLocal8Bit().constData(),
                     rc::usage_text(rc::make_app_paths(QString()).data_dir).toLocal8Bit().constData());
        return 2;
    case rc::CommandLine::Action::Run:
        break;
    }
    // Before any thread or file: what the children start ends with the program, even a killed one.
    rc::start_child_guard();
    // Whatever start-up or the window's run lets escape ends the program with a clear line, not
    // with the runtime's abort.
    try {
        return rc::run_program(argc, argv, line.screenshot);
    } catch (const std::bad_alloc&) {
        std::fputs("reefcanvas: out of memory; the program ends.\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reefcanvas: unexpected error, the program ends: %s\n", e.what());
    } catch (...) {
        std::fputs("reefcanvas: unexpected error, the program ends.\n", stderr);
    }
    rc::remove_instance_files();
    std::fflush(stdout);
    return 1;
}
