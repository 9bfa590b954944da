// No child of the program outlives it. Stand-ins for esptool (a board flash), curl (the weather)
// and nmcli (the Wi-Fi scan) run inside jobs, the curl and nmcli ones with a child of their own;
// then the window closes, or the program gets SIGTERM, SIGINT, SIGHUP (a closed terminal) or
// SIGQUIT, or is killed outright. Afterwards none of their processes is left. The signal cases run
// this test program as the program: with the argument --program it starts the guard and takes the
// data folder as the real one does, starts the jobs and waits.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/main_window.h"
#include "app/single_instance.h"
#include "common/child_process.h"
#include "common/jobs.h"
#include "effects/weather_sync.h"
#include "fakes/app_fixture.h"
#include "fakes/testkit.h"
#include "link/wifi_scan.h"
#include "provisioning/win_installer.h"

namespace {

const char* const kStandIns = "CHILD_EXIT_STAND_INS";  // the folder of the stand-ins and their pid files

// A stand-in that notes its own pid and its child's, then waits for the child.
const QByteArray kWaitingStandIn =
    "#!/bin/sh\n"
    "sleep 120 &\n"
    "echo \"$$ $!\" >> \"$CHILD_EXIT_STAND_INS/$(basename \"$0\").pids\"\n"
    "wait\n";

// The three jobs, each running one stand-in until it is ended.
void start_children(const QString& folder) {
    rc::start_job(QStringLiteral("flash"), [folder](const rc::StopToken&, const rc::JobProgress&) {
        rc::win_installer::flash_firmware(QStringLiteral("esp32"), QStringLiteral("/dev/null"), folder + "/image.bin",
                                          QStringLiteral("0x0"), 460800, [](const QString&) {});
    });
    rc::start_job(QStringLiteral("weather"), [](const rc::StopToken&, const rc::JobProgress&) {
        rc::run_curl("http://127.0.254.1:9/", 120000);
    });
    rc::start_job(QStringLiteral("scan"), [](const rc::StopToken&, const rc::JobProgress&) { rc::scan_wifi_for(QStringLiteral("Linux")); });
}

// The test program as the program: starts the guard and holds a data folder as the real one does
// (with its handling of the signals that end it), starts the jobs and runs until it is ended.
int run_as_program(int argc, char** argv) {
    if (!rc::start_child_guard()) return 4;
    QCoreApplication app(argc, argv);
    rc::InstanceGuard guard(qEnvironmentVariable(kStandIns) + "/data");
    if (!guard.hold_for_start(0, {})) return 3;
    start_children(qEnvironmentVariable(kStandIns));
    return app.exec();
}

// The pids a stand-in noted: its own and its child's (esptool notes only its own).
struct Noted {
    QList<qint64> direct, theirs;
};

Noted noted(const QString& folder) {
    Noted n;
    for (const char* name : {"curl.pids", "nmcli.pids"}) {
        QFile f(folder + "/" + name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> words = f.readAll().simplified().split(' ');
        if (words.size() != 2) continue;
        n.direct << words[0].toLongLong();
        n.theirs << words[1].toLongLong();
    }
    QFile f(folder + "/esptool.pids");
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& word : f.readAll().simplified().split(' '))
            if (word.toLongLong() > 0) n.direct << word.toLongLong();
    return n;
}

// Gone: no such process, or only its exit status is left for a parent to collect.
bool gone(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) == "Z";
}

bool all_gone(const QList<qint64>& pids) {
    return std::all_of(pids.begin(), pids.end(), [](qint64 pid) { return gone(pid); });
}

}  // namespace

class ChildExitTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QByteArray old_path_;
    QList<qint64> started_;  // every pid noted, ended at cleanup if still there

    QString folder() const { return folder_.path(); }

    void wait_for_children(Noted* n) {
        QTRY_VERIFY_WITH_TIMEOUT((*n = noted(folder())).direct.size() == 3 && n->theirs.size() == 2, 30000);
        started_ = n->direct + n->theirs;
        QVERIFY(!all_gone(started_));
    }

private slots:
    void init() {
        QVERIFY(folder_.isValid());
        for (const QString& name : QDir(folder()).entryList(QDir::Files)) QFile::remove(folder() + "/" + name);
        QDir(folder() + "/data").removeRecursively();
        QVERIFY(QDir().mkpath(folder() + "/data"));
        QVERIFY(QDir().mkpath(folder() + "/bin"));
        QVERIFY(QDir().mkpath(folder() + "/case"));
        for (const char* name : {"curl", "nmcli"}) {
            QFile f(folder() + "/bin/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kWaitingStandIn);
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
        QFile::remove(folder() + "/bin/esptool");
        QVERIFY(QFile::link(QStringLiteral(REEFCANVAS_SOURCE_DIR "/sim/bin/esptool"), folder() + "/bin/esptool"));
        QFile delay(folder() + "/case/write-flash.delay");
        QVERIFY(delay.open(QIODevice::WriteOnly));
        delay.write("120\n");
        delay.close();
        QFile image(folder() + "/image.bin");
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(64, '\xE9'));
        image.close();
        old_path_ = qgetenv("PATH");
        qputenv("PATH", (folder() + "/bin:").toUtf8() + old_path_);
        qputenv(kStandIns, folder().toUtf8());
        qputenv("FAKE_ESPTOOL_CASE", (folder() + "/case").toUtf8());
        qputenv("FAKE_ESPTOOL_PIDS", (folder() + "/esptool.pids").toUtf8());
    }

    void cleanup() {
        for (qint64 pid : started_)
            if (!gone(pid)) ::kill(pid_t(pid), SIGKILL);
        started_.clear();
        qputenv("PATH", old_path_);
        qunsetenv(kStandIns);
        qunsetenv("FAKE_ESPTOOL_CASE");
        qunsetenv("FAKE_ESPTOOL_PIDS");
    }

    void closing_the_window_ends_the_children() {
        rc::test::AppFixture fixture;
        rc::VuvoDIVApp& app = fixture.start();
        start_children(folder());
        Noted n;
        wait_for_children(&n);
        if (QTest::currentTestFailed()) return;
        app.close();
        QCOMPARE(rc::test::AppFixture::exit_status(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(all_gone(started_), 10000);
    }

    // A job stopped while the program goes on (a cancelled flash, weather fetch or scan) ends its
    // child and whatever the child started, not only the child itself.
    void a_stopped_job_ends_its_child_and_what_it_started() {
        rc::JobRunner runner;
        runner.make_current();
        start_children(folder());
        Noted n;
        wait_for_children(&n);
        if (QTest::currentTestFailed()) return;
        runner.request_stop();
        QVERIFY(runner.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(all_gone(started_), 10000);
    }

    // A child that has ended leaves the list of running children, also while its QProcess stays:
    // after more children than the list has places, the program's end still kills a running one.
    void ended_children_leave_their_place() {
        std::vector<std::unique_ptr<QProcess>> ended;
        for (int i = 0; i < 300; ++i) {
            auto& p = ended.emplace_back(std::make_unique<QProcess>());
            rc::prepare_child(*p);
            p->start(QStringLiteral("true"), {});
            QVERIFY(p->waitForFinished(10000));
        }
        QProcess running;
        rc::prepare_child(running);
        running.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        QVERIFY(running.waitForStarted(10000));
        rc::end_child_processes();
        QVERIFY(running.waitForFinished(10000));
        QCOMPARE(running.exitStatus(), QProcess::CrashExit);
    }

    void an_ended_program_leaves_no_children_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
        // Killed: the kernel ends the program's own children, the guard what they started.
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void an_ended_program_leaves_no_children() {
        QFETCH(int, sig);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default end writes none
        });
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
        QVERIFY(program.waitForStarted());
        Noted n;
        wait_for_children(&n);
        if (QTest::currentTestFailed()) return;
        QVERIFY(rc::test::send_signal(program, sig));
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(all_gone(n.direct), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(all_gone(n.theirs), 10000);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--program") == 0) return run_as_program(argc, argv);
    QApplication app(argc, argv);
    ChildExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_child_exit.moc"
