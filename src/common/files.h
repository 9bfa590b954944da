#pragma once
// File names and file writes.
#include <QString>
#include <QStringList>
#include <string>

namespace rc {

// Replaces the file in one step (write to a temporary file beside it, then rename); a failed
// write leaves the old file whole. Returns false on failure and puts the reason in *error.
bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
bool write_file_atomic(const QString& path, const std::string& utf8, QString* error = nullptr);

// Largest file the program reads as a whole (profiles, lists, translations are a few KiB).
inline constexpr qint64 kMaxReadBytes = 16 * 1024 * 1024;

// The files the program opens in its data folder by a fixed name (the autoload list, the last
// path, the restart's hand-over): read_file and write_file_atomic never follow a symbolic link
// there, and refuse anything but a regular file with a clear reason. Start-up names them once.
void set_fixed_name_files(const QStringList& paths);
bool is_fixed_name_file(const QString& path);
// Why `path` (one of the fixed-name files) cannot be used: a symbolic link or something else that
// is no regular file sits there. Empty when it is a regular file or nothing is there.
QString fixed_name_file_problem(const QString& path);

// Reads a whole regular file of at most `max_bytes`; returns false (with the reason in *error)
// when it cannot be opened, is no regular file (a folder, a FIFO, a device) or is larger.
// Opening never blocks, whatever sits at the path.
bool read_file(const QString& path, QByteArray* bytes, QString* error = nullptr, qint64 max_bytes = kMaxReadBytes);

// The last path component without its last extension; a dot that only leads the name does not
// start an extension (".json" stays ".json", "a.b.json" gives "a.b").
QString file_stem(const QString& path);

// A mode name as one file-name component: every "/" and "\" becomes "_".
QString name_component(const QString& name);

// True when text from outside may serve as one file-name component: no "/", "\", NUL or other
// control characters, and not "." or "..".
bool is_safe_component(const QString& name);

// Files the program keeps in its own folders (beside its executable or its shipped files): an
// installed program (shipped files in ../share/reefcanvas) and a folder that is not writable send
// them to the data folder instead. Start-up names the folders once.
struct ProgramFolders {
    QStringList folders;  // the program's own folders (absolute)
    QString data_dir;     // where their files go instead; empty: nowhere else
    bool installed = false;
};
ProgramFolders& program_folders();
// The path a file meant for `path` is written to: `path` itself, or the file of the same name in
// the data folder when `path` lies in one of the program's folders of an installed program or in a
// folder that is not writable.
QString program_file_target(const QString& path);

}  // namespace rc
