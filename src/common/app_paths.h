#pragma once
// The program's folders and files of this run.
#include <QString>

namespace rc {

// Process-wide paths, fixed once at start-up before the main window exists.
struct AppPaths {
    QString base_dir;               // BASE_DIR: the program directory (shipped files)
    QString data_home;              // XDG_DATA_HOME or ~/.local/share
    QString data_dir;               // REEFCANVAS_DATA_DIR: <data home>/Reefcanvas
    QString presets_dir;            // PRESETS_DIR
    QString archive_dir;            // ARCHIVE_DIR
    QString cache_dir;              // CACHE_DIR
    QString firmware_cache_dir;     // FIRMWARE_CACHE_DIR
    QString firmware_database_dir;  // FIRMWARE_DATABASE_DIR
    QString translations_path;      // TRANSLATIONS_PATH
    QString last_path_file;         // LAST_PATH_FILE
    QString autoload_slots_path;    // AUTOLOAD_SLOTS_PATH
    QString restart_handover_path;  // the slots the program's own restart hands to the new start
};
// The paths of this run (set by start-up; tests set them through the app fixture).
AppPaths& app_paths();

}  // namespace rc
