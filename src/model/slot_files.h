#pragma once
// Widget-free rules of the slot and profile-file operations: names typed or derived for files,
// the link kept in last_path.txt, the default day of a new slot and the load browser's folders.
// The document formats and the autoload list rules live in model/documents.h.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/json.h"
#include "model/model.h"

namespace rc::slot_files {

using rc::console_line;

// ---- names ---------------------------------------------------------------------------------

// The name typed into SAVE AS: white space at both ends removed, then one final ".json" (any
// letter case) cut off. Nothing when the text is blank before the cut.
std::optional<std::string> typed_profile_name(const std::string& text);

// The file a typed name targets: the presets folder joined with name + ".json". A name that is
// absolute or whose target leaves the presets folder gives nothing and a reason.
std::optional<QString> save_as_target(const QString& presets_dir, const std::string& name, QString* reason);

// Why a slot cannot take `name` (one trimmed, non-blank name): its profile file would not be one
// plain file in the presets folder (absolute, "/", "\\", NUL or another control character, "."
// or "..", or a target outside the folder). Nothing when the name can be used.
std::optional<QString> refused_slot_name(const QString& presets_dir, const std::string& name);

// File name SAVE builds from a mode's name: "/" and "\" become "_", then ".json".
QString save_file_name(const std::string& mode_name);

// The document named in last_path.txt when it belongs to the mode (same "profile_name"); the
// text exactly as read (trimmed). Nothing when the file is missing, empty, names nothing that
// exists, or the document is unreadable, not an object, or carries another name.
// A stored value as the console lines print it: a text without quotes, a missing or null value
// as None, a number in its number text.
std::string plain_text(const Json& value);

std::optional<QString> linked_path(const QString& last_path_file, const std::string& mode_name);

// Display name of a file chosen in the load browser: its stem with every "backup_" removed.
std::string load_display_name(const QString& path);

// Name of the backup document of a new slot: letters, digits, blanks, "_" and "-" kept,
// trailing blanks dropped, blanks turned to "_"; "custom_preset" when nothing is left.
std::string backup_safe_name(const std::string& name);

// "autosave_slot_" + the trimmed name as one file-name component + ".json".
QString autosave_file_name(const std::string& mode_name);

// An autosave is written to a temporary file beside it ("<autosave file>.XXXXXX", six letters),
// which then takes its name; a write cut off (the program killed meanwhile) leaves that file
// behind. Removes those of `dir` that are regular files nothing has changed for `min_age_ms` (a
// write in progress changes its file as it goes, and lasts a moment); anything else of a like
// name stays. Returns the names removed.
QStringList remove_autosave_leftovers(const QString& dir, qint64 min_age_ms = 60000);

// ---- new slots ------------------------------------------------------------------------------

// The default day of a new slot: 00:00 dark, 12:00 half, 22:00 dark, all fading.
std::vector<StepPtr> default_day_steps();

// A deep copy of the steps (new step objects with their own values).
std::vector<StepPtr> copy_steps(const std::vector<StepPtr>& steps);

// ---- folders ---------------------------------------------------------------------------------

// Folder the load browser opens on (setting LOAD_BROWSER_START_DIR; default ~/Documents).
QString load_browser_start_dir();
// Folder of the backup documents (setting PRESET_BACKUP_DIR; an absolute folder, default
// ~/ReefcanvasBackups; a relative setting counts from the home folder).
QString preset_backup_dir();

// Entries of a folder for the browser: folders not starting with "." and ".json" files (any
// case, hidden ones included), each group sorted by code points. Empty when unlistable.
struct FolderListing {
    std::vector<QString> folders;
    std::vector<QString> files;
};
FolderListing list_browser_folder(const QString& dir);

// Parent folder for the browser's parent button; nothing at a root.
std::optional<QString> browser_parent(const QString& dir);

}  // namespace rc::slot_files
