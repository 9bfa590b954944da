// How the program starts: its command line (--help, --version, --screenshot, Qt's options, a wrong
// option), the program itself answering them without opening a window, and the window's fit on a
// screen smaller than the window: the rule on a bare window, and the program applying it to its own
// window on the screen it opens on.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

#include "app/startup.h"

using rc::CommandLine;

class TestProgramStart : public QObject {
    Q_OBJECT

private slots:
    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("screenshot");
        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << int(A::Run) << "";
        QTest::newRow("a word is ignored") << QStringList{"profile.json"} << int(A::Run) << "";
        QTest::newRow("--help") << QStringList{"--help"} << int(A::Help) << "";
        QTest::newRow("-h") << QStringList{"-h"} << int(A::Help) << "";
        QTest::newRow("--version") << QStringList{"--version"} << int(A::Version) << "";
        QTest::newRow("--screenshot FILE") << QStringList{"--screenshot", "w.png"} << int(A::Run) << "w.png";
        QTest::newRow("--screenshot=FILE") << QStringList{"--screenshot=w.png"} << int(A::Run) << "w.png";
        QTest::newRow("--screenshot without file") << QStringList{"--screenshot"} << int(A::Wrong) << "";
        QTest::newRow("Qt's own, one dash") << QStringList{"-platform", "offscreen", "-style", "fusion"} << int(A::Run) << "";
        QTest::newRow("Qt's own, two dashes") << QStringList{"--platform", "offscreen", "--style=fusion"} << int(A::Run) << "";
        QTest::newRow("unknown option") << QStringList{"--demo"} << int(A::Wrong) << "";
        QTest::newRow("unknown after a good one") << QStringList{"--screenshot", "w.png", "--verbose"} << int(A::Wrong) << "";
        QTest::newRow("after --, nothing is an option") << QStringList{"--", "--bogus"} << int(A::Run) << "";
        QTest::newRow("unknown, one dash") << QStringList{"-v"} << int(A::Wrong) << "";
        QTest::newRow("long name with one dash") << QStringList{"-help"} << int(A::Wrong) << "";
        QTest::newRow("unknown after Qt's own") << QStringList{"-platform", "offscreen", "-x"} << int(A::Wrong) << "";
        QTest::newRow("Qt's own value may start with a dash") << QStringList{"-qwindowtitle", "-x-", "-reverse"} << int(A::Run) << "";
        QTest::newRow("Qt's own, NAME=VALUE") << QStringList{"-style=fusion", "-x"} << int(A::Wrong) << "";
        QTest::newRow("a lone dash is a word") << QStringList{"-"} << int(A::Run) << "";
    }
    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, screenshot);
        const CommandLine line = rc::read_command_line(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.screenshot, screenshot);
        QCOMPARE(line.error.isEmpty(), line.action != CommandLine::Action::Wrong);
    }

    // The program prints and ends at once: no window, no data folder made.
    void program_answers_without_a_window_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");  // a text standard output holds ("" = empty)
        QTest::addColumn<QString>("err");  // a text standard error holds ("" = empty)
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: reefcanvas" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "reefcanvas 3.1.0\n" << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                        << "reefcanvas: unknown option --frobnicate\n\nUsage: reefcanvas";
        QTest::newRow("unknown option, one dash") << QStringList{"-v"} << 2 << ""
                                                  << "reefcanvas: unknown option -v\n\nUsage: reefcanvas";
    }
    void program_answers_without_a_window() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(REEFCANVAS_BUILD_DIR "/reefcanvas"), arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString stdout_text = QString::fromUtf8(program.readAllStandardOutput());
        const QString stderr_text = QString::fromUtf8(program.readAllStandardError());
        if (out.isEmpty()) QCOMPARE(stdout_text, QString());
        else QVERIFY2(stdout_text.startsWith(out), qPrintable(stdout_text));
        if (err.isEmpty()) QCOMPARE(stderr_text, QString());
        else QVERIFY2(stderr_text.startsWith(err), qPrintable(stderr_text));
        const QString usage = stdout_text + stderr_text;
        if (usage.contains("Usage:")) {
            // The arguments, the settings and this run's data folder.
            for (const char* part : {"--screenshot FILE", "--version", "REEFCANVAS_AI_ENDPOINT", "REEFCANVAS_FIRMWARE_DB_URL",
                                     "REEFCANVAS_CONTROLLER_FILES_DIR", "REEFCANVAS_LOAD_BROWSER_START_DIR"})
                QVERIFY2(usage.contains(QLatin1String(part)), part);
            QVERIFY2(usage.contains(QDir(home.filePath("data")).filePath("Reefcanvas")), qPrintable(usage));
        }
        QVERIFY(!QFileInfo::exists(home.filePath("data/Reefcanvas")));
    }

    // A launcher may start the program with standard input, output or error closed. The program
    // puts /dev/null there before it opens any file, so nothing it opens later (the lock file, the
    // display connection, a font) takes that descriptor and gets its console lines or its input;
    // it runs and ends as always.
    void program_runs_with_a_standard_descriptor_closed_data() {
        QTest::addColumn<QList<int>>("closed");
        QTest::newRow("standard input") << QList<int>{0};
        QTest::newRow("standard output") << QList<int>{1};
        QTest::newRow("standard error") << QList<int>{2};
        QTest::newRow("all three") << QList<int>{0, 1, 2};
    }
    void program_runs_with_a_standard_descriptor_closed() {
        QFETCH(QList<int>, closed);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.remove("REEFCANVAS_RESTARTED");
        const QString shot = home.filePath("shot.png");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.setChildProcessModifier([closed] {
            for (int fd : closed) ::close(fd);
        });
        program.start(QStringLiteral(REEFCANVAS_BUILD_DIR "/reefcanvas"), {"--screenshot", shot});
        // Once the program holds its data folder, it has opened files: the descriptor is still
        // /dev/null.
        const QString lock = home.filePath("data/Reefcanvas/.reefcanvas.lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock) || program.state() == QProcess::NotRunning, 30000);
        for (int fd : closed)
            QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(program.processId()).arg(fd)).symLinkTarget(),
                     QStringLiteral("/dev/null"));
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFileInfo::exists(shot));
        if (!closed.contains(1)) QVERIFY(program.readAllStandardOutput().contains("Screenshot written: "));
    }

    // On a screen smaller than the window, the window and its minimum leave room for the window
    // manager's frame (a title bar of 19 to 48 px) within the available area; a large screen
    // leaves the window as it is.
    void window_fits_a_small_screen_with_its_frame_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << true;
        QTest::newRow("1366x768 below a panel") << QRect(0, 28, 1366, 740) << true;
        QTest::newRow("1280x1024") << QRect(0, 0, 1280, 1024) << true;
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << false;
    }
    void window_fits_a_small_screen_with_its_frame() {
        QFETCH(QRect, available);
        QFETCH(bool, maximised);
        QWidget window;
        window.setMinimumSize(1400, 950);
        window.resize(1550, 1020);
        rc::fit_window_to_screen(window, available);
        QCOMPARE(bool(window.windowState() & Qt::WindowMaximized), maximised);
        if (!maximised) {
            QCOMPARE(window.size(), QSize(1550, 1020));
            QCOMPARE(window.minimumSize(), QSize(1400, 950));
            return;
        }
        const QSize frame(16, 48);
        QVERIFY(window.minimumWidth() + frame.width() <= available.width());
        QVERIFY(window.minimumHeight() + frame.height() <= available.height());
        QVERIFY(window.width() + frame.width() <= available.width());
        QVERIFY(window.height() + frame.height() <= available.height());
    }

    // The program's own window on the screen it opens on: within a smaller screen's available
    // area, as designed on a large one.
    void program_fits_its_window_to_its_screen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("most");   // the window is at most this large
        QTest::addColumn<QSize>("least");  // and at least this
        QTest::newRow("smaller screen: the available size") << QSize(1600, 1000) << QSize(1600, 1000) << QSize(1500, 900);
        QTest::newRow("large screen: as designed") << QSize(2560, 1440) << QSize(1550, 1020) << QSize(1550, 1020);
    }
    void program_fits_its_window_to_its_screen() {
        QFETCH(QSize, screen);
        QFETCH(QSize, most);
        QFETCH(QSize, least);
        QTemporaryDir home;
        const QString config = home.filePath("screen.json");
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                    .arg(screen.width())
                    .arg(screen.height())
                    .toUtf8());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.remove("REEFCANVAS_RESTARTED");
        const QString shot = home.filePath("fit.png");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(REEFCANVAS_BUILD_DIR "/reefcanvas"), {"--screenshot", shot});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitCode() == 0, program.readAll().constData());
        const QSize size = QImage(shot).size();
        const QString shown = QString("%1x%2").arg(size.width()).arg(size.height());
        QVERIFY2(size.width() <= most.width() && size.height() <= most.height(), qPrintable(shown));
        QVERIFY2(size.width() >= least.width() && size.height() >= least.height(), qPrintable(shown));
    }
};

QTEST_MAIN(TestProgramStart)
#include "test_program_start.moc"
