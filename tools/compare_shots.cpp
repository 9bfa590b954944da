// Compares pictures as theme_shots and widget_gallery write them, pixel by pixel:
//   compare_shots BEFORE_DIR AFTER_DIR [DIFF_DIR]
//       prints the number of differing pixels of each pair of PNGs of the same name; with DIFF_DIR,
//       writes a picture of every differing pair there (the differing pixels in red over the
//       after picture, faded). Exit status 1 when a pair differs or a picture is missing on one side.
//   compare_shots --sums DIR
//       prints one line per PNG: the SHA-256 of its pixels (32-bit ARGB, row by row), its size and
//       its name. Two pictures with the same pixels have the same line, whatever the PNG encoder did.
//   compare_shots --check SUMS_FILE DIR
//       compares the pictures of DIR with such a list: exit status 1 when a picture's pixels, or
//       the set of pictures, differ from the list.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

QStringList pictures(const QDir& dir) { return dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name); }

QImage load(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

QString pixel_sum(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return QString::fromLatin1(hash.result().toHex());
}

QString sum_line(const QDir& dir, const QString& name) {
    const QImage image = load(dir.filePath(name));
    if (image.isNull()) return QStringLiteral("unreadable  0x0  ") + name;
    return QStringLiteral("%1  %2x%3  %4").arg(pixel_sum(image)).arg(image.width()).arg(image.height()).arg(name);
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int compare_folders(const QDir& before, const QDir& after, const QString& diffs) {
    if (!diffs.isEmpty()) QDir().mkpath(diffs);
    int status = 0;
    for (const QString& name : pictures(before)) {
        if (!after.exists(name)) {
            say(QStringLiteral("%1 missing in %2").arg(name, -40).arg(after.path()));
            status = 1;
            continue;
        }
        const QImage a = load(before.filePath(name));
        const QImage b = load(after.filePath(name));
        if (a.isNull() || b.isNull()) {
            say(QStringLiteral("%1 differs: unreadable").arg(name, -40));
            status = 1;
            continue;
        }
        if (a.size() != b.size()) {
            say(QStringLiteral("%1 differs: %2x%3 against %4x%5")
                    .arg(name, -40)
                    .arg(a.width())
                    .arg(a.height())
                    .arg(b.width())
                    .arg(b.height()));
            status = 1;
            continue;
        }
        // The after picture, faded, with the differing pixels in red.
        QImage shown = b;
        if (!diffs.isEmpty()) {
            QPainter p(&shown);
            p.fillRect(shown.rect(), QColor(0, 0, 0, 160));
        }
        long long count = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                if (pa[x] != pb[x]) {
                    ++count;
                    if (!diffs.isEmpty()) shown.setPixel(x, y, qRgb(255, 0, 0));
                }
        }
        if (count == 0) {
            say(QStringLiteral("%1 0").arg(name, -40));
            continue;
        }
        say(QStringLiteral("%1 %2 pixels differ").arg(name, -40).arg(count));
        status = 1;
        if (!diffs.isEmpty()) shown.save(QDir(diffs).filePath(name));
    }
    for (const QString& name : pictures(after))
        if (!before.exists(name)) {
            say(QStringLiteral("%1 missing in %2").arg(name, -40).arg(before.path()));
            status = 1;
        }
    return status;
}

int check_sums(const QString& sums_file, const QDir& dir) {
    QFile file(sums_file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(sums_file));
        return 2;
    }
    QMap<QString, QString> expected;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        expected.insert(line.section(QStringLiteral("  "), 2), line);
    }
    int status = 0;
    const QStringList present = pictures(dir);
    for (const QString& name : present) {
        const QString line = sum_line(dir, name);
        if (!expected.contains(name)) {
            say(QStringLiteral("not in the list: %1").arg(line));
            status = 1;
        } else if (expected.value(name) != line) {
            say(QStringLiteral("differs: %1 (listed: %2)").arg(line, expected.value(name).section(QStringLiteral("  "), 0, 1)));
            status = 1;
        }
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!present.contains(it.key())) {
            say(QStringLiteral("missing: %1").arg(it.key()));
            status = 1;
        }
    if (status == 0) say(QStringLiteral("%1 pictures as listed").arg(present.size()));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QStringLiteral("--sums")) {
        const QDir dir(args[1]);
        for (const QString& name : pictures(dir)) say(sum_line(dir, name));
        return 0;
    }
    if (args.size() == 3 && args[0] == QStringLiteral("--check")) return check_sums(args[1], QDir(args[2]));
    if (args.size() == 2 || (args.size() == 3 && !args[0].startsWith(QStringLiteral("--"))))
        return compare_folders(QDir(args[0]), QDir(args[1]), args.value(2));
    std::fprintf(stderr,
                 "usage: compare_shots BEFORE_DIR AFTER_DIR [DIFF_DIR]\n"
                 "       compare_shots --sums DIR\n"
                 "       compare_shots --check SUMS_FILE DIR\n");
    return 2;
}
