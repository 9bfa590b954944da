// Ordered file writes on a worker thread: the last content of a file wins, flush waits for the
// disk, failures are reported, and nothing waiting is lost when the writer goes away.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#include "common/background_writer.h"

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestBackgroundWriter : public QObject {
    Q_OBJECT
private slots:
    void last_content_wins_and_flush_waits() {
        QTemporaryDir dir;
        rc::BackgroundWriter writer;
        const QString a = dir.filePath("a.json"), b = dir.filePath("b.json");
        for (int i = 0; i < 200; ++i) {
            writer.write(a, QByteArray::number(i));
            writer.write(b, QByteArray("b") + QByteArray::number(i));
        }
        QVERIFY(writer.flush(20000));
        QCOMPARE(read_all(a), QByteArray("199"));
        QCOMPARE(read_all(b), QByteArray("b199"));
    }

    void failures_are_reported() {
        QTemporaryDir dir;
        std::mutex m;
        QStringList failed, errors;
        rc::BackgroundWriter writer([&](const QString& path, const QString& error) {
            std::lock_guard lock(m);
            failed << path;
            errors << error;
        });
        const QString bad = dir.filePath("missing/x.json");
        writer.write(bad, "x");
        writer.write(dir.filePath("ok.json"), "ok");
        QVERIFY(writer.flush(20000));
        std::lock_guard lock(m);
        QCOMPARE(failed, QStringList{bad});
        QVERIFY(!errors.front().isEmpty());
        QCOMPARE(read_all(dir.filePath("ok.json")), QByteArray("ok"));
    }

    void going_away_writes_what_waits() {
        QTemporaryDir dir;
        {
            rc::BackgroundWriter writer;
            for (int i = 0; i < 50; ++i) writer.write(dir.filePath(QString("f%1").arg(i)), QByteArray::number(i));
        }
        for (int i = 0; i < 50; ++i) QCOMPARE(read_all(dir.filePath(QString("f%1").arg(i))), QByteArray::number(i));
    }
};

QTEST_GUILESS_MAIN(TestBackgroundWriter)
#include "test_background_writer.moc"
