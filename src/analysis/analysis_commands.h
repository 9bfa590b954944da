#pragma once
// The two console commands of the analysis: the board analyzer and the maintainer's firmware
// database tool. Both write to standard output / error and return the exit status.
#include <QString>
#include <QStringList>

namespace rc {

// Board analyzer: [port] [--profiles PATH] [--timeout SECONDS]. 0 done or usage shown, 1 the
// analysis failed, 2 malformed command line, 130 interrupted (interrupt_requested()).
int hardware_analyzer_main(const QStringList& arguments);

// Fills the maintainer's firmware database (folder from setting FIRMWARE_DATABASE_DIR) with the
// facts of the images in its store. 0 done, 1 no folder set, no document, or a broken document.
int firmware_database_tool_main();

// The maintainer's database folder ("" when the setting is not set).
QString firmware_database_dir();

// The image of a catalogue entry in the store (folder/chip/file), or "" when the entry names no
// usable file name or the file is not there.
QString find_local_firmware(const QString& database_dir, const QString& controller, const QString& file);

}  // namespace rc
