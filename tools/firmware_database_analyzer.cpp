// Fills the maintainer's firmware database with the facts of the images in its store.
#include <QCoreApplication>

#include "analysis/analysis_commands.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return rc::firmware_database_tool_main();
}
