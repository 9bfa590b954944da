#include "common/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rc {

namespace {

std::mutex& fixed_names_mutex() {
    static std::mutex m;
    return m;
}
QStringList& fixed_names() {
    static QStringList names;
    return names;
}

}  // namespace

#ifdef Q_OS_UNIX
// A fixed-name file that is also another file's name (a hard link made to it or from it): what
// the program reads there would be that file's, and the name is not the program's own.
const QString kSecondName = QStringLiteral("a hard link: the same file has another name elsewhere");
#endif

void set_fixed_name_files(const QStringList& paths) {
    std::lock_guard lock(fixed_names_mutex());
    fixed_names() = paths;
}

bool is_fixed_name_file(const QString& path) {
    std::lock_guard lock(fixed_names_mutex());
    return !path.isEmpty() && fixed_names().contains(path);
}

QString fixed_name_file_problem(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? kSecondName : QString();
    if (S_ISLNK(st.st_mode)) return QStringLiteral("a symbolic link, not a regular file");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("a folder, not a regular file");
    return QStringLiteral("not a regular file");
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return {};
    if (info.isSymLink()) return QStringLiteral("a symbolic link, not a regular file");
    return info.isFile() ? QString() : QStringLiteral("not a regular file");
#endif
}

bool write_file_atomic(const QString& path, const QByteArray& bytes, QString* error) {
    // The new file replaces the name; through a link it would replace the file the link names.
    if (is_fixed_name_file(path)) {
        if (const QString problem = fixed_name_file_problem(path); !problem.isEmpty()) {
            if (error) *error = problem;
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    // A short write (full disk, file size limit) can go unnoticed until the buffer is flushed,
    // and commit() would then put the cut file in place: flush and check before committing.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

ProgramFolders& program_folders() {
    static ProgramFolders folders;
    return folders;
}

QString program_file_target(const QString& path) {
    const ProgramFolders& p = program_folders();
    if (p.data_dir.isEmpty()) return path;
    const QFileInfo file(path);
    const QString dir = QDir::cleanPath(file.absolutePath());
    bool own = false;
    for (const QString& f : p.folders)
        if (QDir::cleanPath(f) == dir) own = true;
    const QFileInfo folder(dir);
    const bool writable = folder.isDir() && folder.isWritable() && (!file.exists() || file.isWritable());
    if ((own && p.installed) || !writable) return QDir(p.data_dir).filePath(file.fileName());
    return path;
}

bool write_file_atomic(const QString& path, const std::string& utf8, QString* error) {
    return write_file_atomic(path, QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())), error);
}

bool read_file(const QString& path, QByteArray* bytes, QString* error, qint64 max_bytes) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
#ifdef Q_OS_UNIX
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const QByteArray native = QFile::encodeName(path);
    const bool fixed = is_fixed_name_file(path);
    if (fixed) {
        if (const QString problem = fixed_name_file_problem(path); !problem.isEmpty()) return fail(problem);
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (fixed ? O_NOFOLLOW : 0));
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    // (A second name made between the look above and the open.)
    if (fixed && st.st_nlink > 1) {
        ::close(fd);
        return fail(kSecondName);
    }
    if (st.st_size > max_bytes) {
        ::close(fd);
        return fail(QStringLiteral("file too large"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
#else
    const QFileInfo info(path);
    if (!info.isFile()) return fail(QStringLiteral("not a regular file"));
    if (info.size() > max_bytes) return fail(QStringLiteral("file too large"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
#endif
    // The buffer starts at the file's size (QIODevice::read(max) would reserve the whole cap, 32 MiB,
    // and the result would keep it) and grows only if the file grew after the size check; reading
    // goes on to one byte past the cap to notice a file that grew beyond it.
    QByteArray data(static_cast<qsizetype>(std::min(file.size(), max_bytes) + 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total > max_bytes) break;
            data.resize(static_cast<qsizetype>(std::min(max_bytes + 1, total * 2)));
        }
        const qint64 n = file.read(data.data() + total, data.size() - total);
        if (n < 0) return fail(file.errorString());
        if (n == 0) break;
        total += n;
    }
    if (total > max_bytes) return fail(QStringLiteral("file too large"));
    data.truncate(static_cast<qsizetype>(total));
    // A file that shrank while it was read leaves spare room behind.
    if (data.capacity() > total + 4096) data.squeeze();
    *bytes = std::move(data);
    return true;
}

QString file_stem(const QString& path) {
    qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString base = path.mid(cut + 1);
    qsizetype lead = 0;
    while (lead < base.size() && base[lead] == QLatin1Char('.')) ++lead;
    qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= lead && dot > 0 && lead < base.size()) return base.left(dot);
    return base;
}

QString name_component(const QString& name) {
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return out;
}

bool is_safe_component(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name) {
        ushort u = c.unicode();
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

}  // namespace rc
