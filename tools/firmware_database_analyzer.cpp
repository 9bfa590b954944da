// Fills the maintainer's firmware database with the facts of the images in its store.
#include <QCoreApplication>

#include "analysis/analysis_commands.h"
#include "common/process_guard.h"

int main(int argc, char** argv) {
    rc::ignore_broken_pipes();
    QCoreApplication app(argc, argv);
    return rc::firmware_database_tool_main();
}
