// Ordered file writes on a worker thread: the last content of a file wins, flush waits for the
// disk, failures are reported, and nothing waiting is lost when the writer goes away.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

#include "common/background_writer.h"

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Enough rounds that the old drain, which left a gap between finding nothing waiting and saying
// so, stranded a write in every run (about one round in 400 hit the gap).
constexpr int kRounds = 2000;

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

    // Each write reports its own outcome, a failure with its reason, and only that.
    void failures_and_successes_are_reported() {
        QTemporaryDir dir;
        std::mutex m;
        QStringList failed, errors, written;
        rc::BackgroundWriter writer(
            [&](const QString& path, const QString& error) {
                std::lock_guard lock(m);
                failed << path;
                errors << error;
            },
            [&](const QString& path) {
                std::lock_guard lock(m);
                written << path;
            });
        const QString bad = dir.filePath("missing/x.json"), good = dir.filePath("ok.json");
        writer.write(bad, "x");
        writer.write(good, "ok");
        QVERIFY(writer.flush(20000));
        std::lock_guard lock(m);
        QCOMPARE(failed, QStringList{bad});
        QVERIFY(!errors.front().isEmpty());
        QCOMPARE(written, QStringList{good});
        QCOMPARE(read_all(good), QByteArray("ok"));
    }

    // A write that comes while the drain job is leaving (its last callback done, its end not yet
    // reached) is taken by that job or a new one: a flush never returns with it still waiting.
    // Both writes go to a missing folder, so each ends at once with its failure callback and the
    // loop costs no disk time.
    void a_write_while_the_drain_ends_is_not_stranded() {
        QTemporaryDir dir;
        const QString a = dir.filePath("missing/a"), b = dir.filePath("missing/b");
        std::atomic<int> a_done{0}, b_done{0};
        rc::BackgroundWriter writer([&](const QString& path, const QString&) { (path == a ? a_done : b_done).fetch_add(1); });
        for (int i = 0; i < kRounds; ++i) {
            writer.write(a, "a");
            while (a_done.load() == i) {
            }
            volatile int spun = 0;
            for (int spin = i % 401; spin > 0; --spin) spun = spun + 1;
            writer.write(b, "b");
            QVERIFY(writer.flush(2000));
            QVERIFY2(b_done.load() == i + 1, qPrintable(QString("write %1 still waits after the flush").arg(i)));
        }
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
