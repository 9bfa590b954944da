/*
 * Derives and checks the file names of profiles, backups and autosaves, follows the stored link to
 * a profile document, and lists folders for the load browser. The functions share no state of
 * their own and work from their arguments, the settings and the file system. Slot names pass
 * through the SAVE AS check first and then through stricter tests. A refused name, a link that
 * does not fit or a folder that does not exist comes back as an empty result or a reason, not as
 * an exception.
 */
#include "model/slot_files.h"

#include "common/numbers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/files.h"
#include "common/settings.h"
#include "model/documents.h"

namespace rc::slot_files {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

bool ends_with_json(const QString& text) { return text.endsWith(QLatin1String(".json"), Qt::CaseInsensitive); }

}  // namespace

// ---- names ---------------------------------------------------------------------------------

std::optional<std::string> typed_profile_name(const std::string& text) {
    QString name = q(text).trimmed();
    if (name.isEmpty()) return std::nullopt;
    // Five characters are the length of ".json", and just one ending is cut: " Reef.JSON " gives
    // "Reef", while "a.json.json" gives "a.json".
    if (ends_with_json(name)) name.chop(5);
    return s(name);
}

// Works on the path text alone, so the target need not exist. Subfolders are allowed as long as
// the cleaned path stays below the presets folder, and reason may be null when the caller does not
// want the text.
std::optional<QString> save_as_target(const QString& presets_dir, const std::string& name, QString* reason) {
    const QString typed = q(name);
    auto refuse = [&](const QString& why) -> std::optional<QString> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    // System file calls end a path at the first NUL, so the file opened would differ from the name
    // that was checked.
    if (typed.contains(QChar(0))) return refuse(QStringLiteral("the name holds a NUL character"));
    // Tested by hand because QDir treats "C:" as absolute only on Windows; here a name such as
    // "C:reef" is refused on every platform.
    const bool drive = typed.size() >= 2 && typed[1] == QLatin1Char(':') && typed[0].isLetter();
    if (QDir::isAbsolutePath(typed) || typed.startsWith(QLatin1Char('/')) || typed.startsWith(QLatin1Char('\\')) ||
        drive)
        return refuse(QStringLiteral("an absolute path is not a profile name"));
    const QString base = QDir::cleanPath(QDir(presets_dir).absolutePath());
    // cleanPath folds the ".." parts before the comparison. With the base /p/presets, "a/../b"
    // becomes /p/presets/b.json and passes, while "../b" becomes /p/b.json and is refused.
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + typed + QStringLiteral(".json"));
    // The slash belongs to the comparison: without it "../presets2/x" would pass, since
    // /p/presets2/x.json also begins with /p/presets.
    if (!target.startsWith(base + QLatin1Char('/')))
        return refuse(QStringLiteral("the name leads outside the presets folder"));
    return QDir(presets_dir).filePath(typed + QStringLiteral(".json"));
}

std::optional<QString> refused_slot_name(const QString& presets_dir, const std::string& name) {
    const QString typed = q(name);
    QString reason;
    if (!save_as_target(presets_dir, name, &reason)) return reason;
    // These two need their own test because the appended ending turns them into the ordinary file
    // names "..json" and "...json", which save_as_target accepts.
    if (typed == QLatin1String(".") || typed == QLatin1String("..")) return QStringLiteral("\".\" and \"..\" are no profile names");
    for (QChar c : typed) {
        const ushort u = c.unicode();
        // A name like "a/b" stays inside the presets folder and so passes save_as_target, but it
        // would put the file into a subfolder.
        if (u == '/' || u == '\\') return QStringLiteral("a profile name holds no \"/\" or \"\\\"");
        if (u < 0x20 || u == 0x7f) return QStringLiteral("a profile name holds no control characters");
    }
    return std::nullopt;
}

QString save_file_name(const std::string& mode_name) { return name_component(q(mode_name)) + QStringLiteral(".json"); }

std::optional<QString> linked_path(const QString& last_path_file, const std::string& mode_name) {
    try {
        if (!QFileInfo::exists(last_path_file)) return std::nullopt;
        auto stored_path = read_last_path(last_path_file);
        if (!stored_path) return std::nullopt;
        const QString candidate = q(*stored_path);
        if (candidate.isEmpty() || !QFileInfo::exists(candidate)) return std::nullopt;
        Json doc = read_document(candidate);
        if (!doc.is_object()) return std::nullopt;
        const auto found = doc.find("profile_name");
        // A document without "profile_name" is treated like one with a null name: it never
        // matches, and the console line shows None for it.
        const Json stored = found == doc.end() ? Json(nullptr) : *found;
        if (!stored.is_string() || stored.get<std::string>() != mode_name) {
            console_line("⚠️ LAST PATH GEHÖRT ZU ANDEREM PROFIL: " + plain_text(stored) + " != " + mode_name);
            return std::nullopt;
        }
        return candidate;
    } catch (const std::exception&) {
        // An exception while reading the link or the document has the same result as having no
        // link.
        return std::nullopt;
    }
}

std::string plain_text(const Json& value) {
    if (value.is_null()) return "None";
    return num_text(value);
}

std::string load_display_name(const QString& path) {
    QString stem = file_stem(path);
    // The text is removed wherever it stands, not just at the start: "my_backup_reef" becomes
    // "my_reef".
    stem.remove(QStringLiteral("backup_"));
    return s(stem);
}

std::string backup_safe_name(const std::string& name) {
    QString kept;
    // Goes by whole code points, so a letter beyond U+FFFF is judged as one character and not as
    // two surrogate halves. digitValue also admits digits such as "²" that isDigit does not count.
    for (char32_t c : q(name).toUcs4()) {
        const bool digit = QChar::isDigit(c) || (QChar::digitValue(c) >= 0);
        if (QChar::isLetter(c) || digit || c == U' ' || c == U'_' || c == U'-') kept += QString::fromUcs4(&c, 1);
    }
    while (kept.endsWith(QLatin1Char(' '))) kept.chop(1);
    // Blanks are replaced only after the trailing ones are gone, or they would end up as
    // underscores: "Reef 1 !" loses the "!", then the blank, and becomes "Reef_1".
    kept.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (kept.isEmpty()) return "custom_preset";
    return s(kept);
}

// remove_autosave_leftovers recognises files by this prefix and ending, so its two patterns must
// change together with this name.
QString autosave_file_name(const std::string& mode_name) {
    return QStringLiteral("autosave_slot_") + name_component(q(mode_name).trimmed()) + QStringLiteral(".json");
}

QStringList remove_autosave_leftovers(const QString& dir, qint64 min_age_ms) {
    // The atomic write's temporary name: the file's name, "." and six letters.
    static const QRegularExpression leftover(QStringLiteral("^autosave_slot_.*\\.json\\.[A-Za-z]{6}$"));
    QStringList removed;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QDir folder(dir);
    // The wildcard is a coarse filter, as "?" stands for any character; the expression above then
    // insists on six letters.
    const QStringList names = folder.entryList({QStringLiteral("autosave_slot_*.json.??????")},
                                               QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (!leftover.match(name).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link is not a regular file here and
        // stays, whatever it points to.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // A file with a change time in the future has a negative age and is kept, provided
        // min_age_ms is not negative.
        if (now - changed < min_age_ms) continue;
        // A file that cannot be deleted is left out of the result, and the loop goes on with the
        // next.
        if (::unlink(path.constData()) == 0) removed << name;
    }
    return removed;
}

std::vector<StepPtr> default_day_steps() {
    return {std::make_shared<Step>(0, std::vector<long long>{0, 0, 0, 0, 0}, true),
            std::make_shared<Step>(720, std::vector<long long>{50, 50, 50, 50, 50}, true),
            std::make_shared<Step>(1320, std::vector<long long>{0, 0, 0, 0, 0}, true)};
}

// Copying just the pointers would leave two slots sharing their steps, so that an edit in one
// showed in the other. Each pointer must be set, since it is dereferenced unchecked.
std::vector<StepPtr> copy_steps(const std::vector<StepPtr>& steps) {
    std::vector<StepPtr> out;
    out.reserve(steps.size());
    for (const StepPtr& st : steps) out.push_back(std::make_shared<Step>(*st));
    return out;
}

// ---- folders ---------------------------------------------------------------------------------

QString load_browser_start_dir() {
    return setting("LOAD_BROWSER_START_DIR", QDir::home().filePath(QStringLiteral("Documents")));
}

QString preset_backup_dir() {
    const QString value = setting("PRESET_BACKUP_DIR", QDir::home().filePath(QStringLiteral("ReefcanvasBackups")));
    if (QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::home().filePath(value));
}

FolderListing list_browser_folder(const QString& dir) {
    FolderListing out;
    QDir d(dir);
    if (!d.exists()) return out;
    const QFileInfoList entries =
        d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // isDir and isFile follow symbolic links, so a link to a folder is listed as a folder, and
        // a link whose target is gone appears in neither group.
        if (fi.isDir()) {
            if (!name.startsWith(QLatin1Char('.'))) out.folders.push_back(name);
        } else if (fi.isFile() && ends_with_json(name)) {
            out.files.push_back(name);
        }
    }
    // Plain code-point order: compare as UCS-4 so characters beyond U+FFFF sort by code point too.
    auto by_code_point = [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); };
    std::sort(out.folders.begin(), out.folders.end(), by_code_point);
    std::sort(out.files.begin(), out.files.end(), by_code_point);
    return out;
}

std::optional<QString> browser_parent(const QString& dir) {
    // Cleaning drops a trailing slash; without that, the parent of "/home/a/" would come out as
    // "/home/a", the same folder again.
    const QString clean = QDir::cleanPath(dir);
    if (clean == QLatin1String("/")) return std::nullopt;
    QFileInfo fi(clean);
    const QString parent = fi.path();
    if (parent == clean || parent.isEmpty()) return std::nullopt;
    if (parent == QLatin1String(".") && !QDir::isAbsolutePath(clean)) {
        // A relative folder name: its parent is the folder it lies in, taken absolutely.
        const QString abs = QFileInfo(clean).absoluteFilePath();
        const QString p = QFileInfo(abs).path();
        return p == abs ? std::nullopt : std::optional<QString>(p);
    }
    return parent;
}

}  // namespace rc::slot_files
