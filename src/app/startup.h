#pragma once
// Process start-up: the environment file, the program directory, the data folders, the run of the
// main window, and the restart of the program.
#include <QString>
#include <QRect>
#include <QStringList>

class QWidget;

#include "app/main_window.h"
#include "common/platform.h"
#include "common/restart.h"

namespace rc {

// Loads ".env"-style assignments (NAME=value, optional "export " prefix, quoted values, "#"
// comments, ${NAME} references) into the process environment. A variable that is already set
// keeps its value. A missing file is skipped; a file that cannot be read (larger than
// kMaxReadBytes, no regular file) is skipped with a console line. Every value, however it is
// quoted, is bounded: a value longer than kMaxDotenvValue bytes (UTF-8, once its references are
// filled in), a variable that would take the file's variables beyond kMaxDotenvTotal bytes of the
// environment in all (name, "=", value, closing zero and pointer), and the names after the first
// kMaxDotenvNames are left out, with one console line for each of these reasons that counts
// them. Returns the names the file set.
inline constexpr qsizetype kMaxDotenvValue = 64 * 1024;
inline constexpr qsizetype kMaxDotenvTotal = 1024 * 1024;
inline constexpr qsizetype kMaxDotenvNames = 4096;
QStringList load_dotenv(const QString& path);

// The program directory: the folder of the invocation path when it lies inside a mounted AppImage
// ("/tmp/.mount_"), else the folder of $APPIMAGE when set and not empty, else the folder of the
// running executable.
QString program_directory(const QString& argv0, const QString& working_dir, const QString& appimage,
                          const QString& executable_path);

// The folder of the program's own files (translations, profiles, logo, firmware database): the
// program directory when they lie beside the executable (a build, an AppImage), else
// ../share/reefcanvas from there when that holds them (an installed program).
QString files_directory(const QString& program_dir);
// The logo file beside the running program (window icon and toolbar logo).
QString logo_path();

// A board on a pseudo-terminal as the port list shows a USB board (Espressif's USB serial unit).
SerialPortEntry simulated_board_port(const QString& device);
// With REEFCANVAS_SIMULATED_BOARD_PORT set (the demo mode), the port list offers that board while
// its device exists, and nothing else.
void offer_simulated_board();

// The paths of a run: data home from XDG_DATA_HOME (unset or empty: ~/.local/share).
AppPaths make_app_paths(const QString& base_dir);

// The files of the data folder the program opens by a fixed name (see set_fixed_name_files).
QStringList fixed_name_files_of(const AppPaths& paths);

// Creates the data folder and its five sub-folders in their fixed order; an existing folder is no
// error. Throws std::runtime_error naming the folder that could not be made.
void create_data_folders(const AppPaths& paths);


// A window that does not fit the available part of its screen with room for its frame opens
// maximised, its size and minimum size shrunk to leave the frame's room within that part. A window
// that fits is left as it is.
void fit_window_to_screen(QWidget& window, const QRect& available);

// Ends the process at once with the status (console streams are flushed; nothing else runs).
// Tests replace it.
using ProcessExit = void (*)(int);
ProcessExit& process_exit();

// What the command line asks for. The program's own options are --help (-h), --version and
// --screenshot FILE; Qt's own options (-platform NAME, --style NAME, ...) are left to Qt and words
// that are no option are ignored. Any other option, with one dash or two, is wrong.
struct CommandLine {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    QString screenshot;  // Run: the picture to write, or empty
    QString error;       // Wrong: what was wrong, in one line
};
CommandLine read_command_line(const QStringList& arguments);  // the arguments after the program name

// The short usage --help prints: the arguments, the REEFCANVAS_* settings with their defaults and
// the data folder (`data_dir`, where this run would keep it).
QString usage_text(const QString& data_dir);

// The whole program: start-up, main window, event loop. With a screenshot path the window is
// grabbed into that PNG after `screenshot_delay_ms` and the program ends.
int run_program(int argc, char** argv, const QString& screenshot_path = QString(), int screenshot_delay_ms = 2500);

}  // namespace rc
