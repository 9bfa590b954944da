#include <cstring>

#include "app/startup.h"
#include "common/process_guard.h"

// "--screenshot FILE" grabs the window into FILE (PNG) 2.5 s after it is shown and ends the
// program: a review aid; no other option exists.
int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QString screenshot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = QString::fromLocal8Bit(argv[i + 1]);
    return rc::run_program(argc, argv, screenshot);
}
