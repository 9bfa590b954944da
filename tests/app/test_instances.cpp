// The real program, started as a user starts it (offscreen, a temporary HOME and data folder):
// one program per data folder, the program's own restart waits for the one it replaces, and the
// window fits the screen it opens on.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(REEFCANVAS_BUILD_DIR "/reefcanvas");

// One start of the program; its output is collected as it comes.
struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray out;

    Run(const QString& home, const QString& data_home, const QStringList& args,
        const QList<QPair<QString, QString>>& extra_env = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", data_home);
        env.insert("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.0.");
        env.remove("REEFCANVAS_RESTARTED");
        for (const auto& [k, v] : extra_env) env.insert(k, v);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home);
        process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(process.get(), &QProcess::readyRead, [this] { out += process->readAll(); });
        process->start(kProgram, args);
    }
    ~Run() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    bool said(const char* text) const { return QString::fromUtf8(out).contains(QString::fromUtf8(text)); }
    bool running() const { return process->state() != QProcess::NotRunning; }
};

}  // namespace

class InstancesTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString home() const { return root_.filePath("home"); }
    QString data(const char* name = "data") const { return root_.filePath(name); }

private slots:
    void init() {
        QVERIFY(QFile::exists(kProgram));
        QDir(home()).removeRecursively();
        QVERIFY(QDir().mkpath(home()));
    }

    void a_second_start_on_the_same_data_folder_is_refused() {
        Run first(home(), data(), {});
        QTRY_VERIFY_WITH_TIMEOUT(first.said("[INSTANCE] This program holds the data folder"), 60000);

        const QString shot = root_.filePath("refused.png");
        Run second(home(), data(), {"--screenshot", shot});
        QVERIFY(second.process->waitForFinished(60000));
        QCOMPARE(second.process->exitCode(), 1);
        QVERIFY2(second.said("⚠️ [INSTANCE] Reefcanvas already runs on the data folder"), second.out.constData());
        QVERIFY(second.said("its window was brought to the front"));
        QVERIFY(!second.said("DEEP-SYSTEM-LOG"));  // no main window was built
        // The themed box was shown.
        QCOMPARE(QImage(shot).size(), QSize(420, 220));
        QTRY_VERIFY_WITH_TIMEOUT(first.said("[INSTANCE] A second start asked for this window."), 10000);
        QVERIFY(first.running());

        // Another data folder is another program's: it starts beside the first.
        const QString other_shot = root_.filePath("other.png");
        Run other(home(), data("other"), {"--screenshot", other_shot});
        QVERIFY(other.process->waitForFinished(60000));
        QCOMPARE(other.process->exitCode(), 0);
        QVERIFY(other.said("[INSTANCE] This program holds the data folder"));
    }

    void the_restart_waits_for_the_program_it_replaces() {
        auto first = std::make_unique<Run>(home(), data(), QStringList{});
        QTRY_VERIFY_WITH_TIMEOUT(first->said("[INSTANCE] This program holds the data folder"), 60000);

        const QString shot = root_.filePath("restarted.png");
        Run restarted(home(), data(), {"--screenshot", shot}, {{"REEFCANVAS_RESTARTED", "1"}});
        QTest::qWait(3000);
        QVERIFY(restarted.running());
        QVERIFY(!restarted.said("[INSTANCE] This program holds"));
        QVERIFY(!restarted.said("already runs"));

        // The old program ends (the restart ends it at once; a crash leaves its lock file behind).
        first->process->kill();
        QVERIFY(first->process->waitForFinished(10000));
        first.reset();
        QVERIFY(restarted.process->waitForFinished(60000));
        QCOMPARE(restarted.process->exitCode(), 0);
        QVERIFY(restarted.said("[INSTANCE] This program holds the data folder"));
        QVERIFY(QFile::exists(shot));
    }

    void the_window_fits_the_screen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("most");  // the window is at most this large
        QTest::addColumn<QSize>("least");  // and at least this
        QTest::newRow("smaller screen: the available size") << QSize(1600, 1000) << QSize(1600, 1000) << QSize(1500, 900);
        QTest::newRow("large screen: as designed") << QSize(2560, 1440) << QSize(1550, 1020) << QSize(1550, 1020);
    }
    void the_window_fits_the_screen() {
        QFETCH(QSize, screen);
        QFETCH(QSize, most);
        QFETCH(QSize, least);
        const QString config = root_.filePath("screen.json");
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                    .arg(screen.width())
                    .arg(screen.height())
                    .toUtf8());
        f.close();
        const QString shot = root_.filePath("fit.png");
        QFile::remove(shot);
        Run run(home(), data(), {"--screenshot", shot}, {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}});
        QVERIFY(run.process->waitForFinished(60000));
        QCOMPARE(run.process->exitCode(), 0);
        const QSize size = QImage(shot).size();
        QVERIFY2(size.width() <= most.width() && size.height() <= most.height(), qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
        QVERIFY2(size.width() >= least.width() && size.height() >= least.height(), qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
    }
};

QTEST_MAIN(InstancesTest)
#include "test_instances.moc"
