// The real program, started as a user starts it (offscreen, a temporary HOME, data and runtime
// folder): one program per data folder whatever a lock file left behind says, the socket a second
// start talks to is the user's own and goes with the program, the program's own restart waits for
// the one it replaces and gets its folder back across a real exec (and keeps it when the exec
// fails).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QImage>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <future>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "app/single_instance.h"
#include "common/restart.h"
#include "fakes/scoped.h"
#include "fakes/testkit.h"

// What happens between a start opening the lock file and locking it: runs once, on the next lock
// this process takes, before the lock itself.
static std::function<void()> g_before_next_lock;

// The program's own lock call, with room for what another program does in between.
extern "C" int flock(int fd, int operation) noexcept {
    if (std::function<void()> between = std::exchange(g_before_next_lock, nullptr)) between();
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace {

const QString kProgram = QStringLiteral(REEFCANVAS_BUILD_DIR "/reefcanvas");

// The lock file and the socket of a data home (the program's data folder is its "Reefcanvas").
QString lock_file(const QString& data_home) { return data_home + "/Reefcanvas/.reefcanvas.lock"; }

// The sockets in `dir` (names starting with `prefix`), with their permission bits.
QMap<QString, int> sockets_in(const QString& dir, const QString& prefix = QString()) {
    QMap<QString, int> found;
    for (const QString& name : QDir(dir).entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        struct stat st {};
        if (name.startsWith(prefix) && ::stat(QFile::encodeName(dir + "/" + name).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            found.insert(name, int(st.st_mode & 0777));
    }
    return found;
}

// Holds a lock on `path` as a running program does (the file's text is the caller's business).
struct HeldLock {
    int fd;
    explicit HeldLock(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
};

// While it lives, this thread goes without the capabilities that pass over file permissions (a
// test run as root, or in a namespace of its own, has them): a folder or file the user may not
// write is then one this test may not write either.
struct WithoutFileOverride {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool lowered = false;
    WithoutFileOverride() {
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct without[2] = {saved[0], saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) without[cap / 32].effective &= ~(1u << (cap % 32));
        lowered = ::syscall(SYS_capset, &header, without) == 0;
    }
    ~WithoutFileOverride() {
        if (lowered) ::syscall(SYS_capset, &header, saved);
    }
};

// One start of the program; its output is collected as it comes.
struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray out;

    // `extra_env`: a null value removes the variable. The runtime folder is the home's "run".
    Run(const QString& home, const QString& data_home, const QStringList& args,
        const QList<QPair<QString, QString>>& extra_env = {}, const QString& program = kProgram) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", data_home);
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("REEFCANVAS_LAN_FALLBACK_PREFIX", "127.0.0.");
        env.remove("REEFCANVAS_RESTARTED");
        for (const auto& [k, v] : extra_env) {
            if (v.isNull()) env.remove(k);
            else env.insert(k, v);
        }
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home);
        process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(process.get(), &QProcess::readyRead, [this] { out += process->readAll(); });
        process->start(program, args);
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
        QDir(data()).removeRecursively();
        QVERIFY(QDir().mkpath(home() + "/run"));
        QVERIFY(QFile::setPermissions(home() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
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
        QTRY_VERIFY_WITH_TIMEOUT(restarted.said("[INSTANCE] This restart waits for the program it replaces to end."), 60000);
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

    // What a lock file says does not hold the folder, only a running program's lock does: the
    // empty file a power cut right after a start leaves, another computer's name, a program
    // that ended. A start that ends removes its lock file and its socket.
    void a_lock_file_without_a_running_holder_is_taken_over_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("held");  // a running program holds the lock
        QTest::newRow("empty (power cut)") << QByteArray() << false;
        QTest::newRow("another computer's") << QByteArray("4242\nreefcanvas\nelsewhere.example\n") << false;
        QTest::newRow("a program that ended") << QByteArray("999999999\nreefcanvas\n") + QSysInfo::machineHostName().toUtf8() + "\n" << false;
        QTest::newRow("empty, held by a running program") << QByteArray() << true;
        QTest::newRow("another computer's, held by a running program") << QByteArray("4242\nreefcanvas\nelsewhere.example\n") << true;
    }
    void a_lock_file_without_a_running_holder_is_taken_over() {
        QFETCH(QByteArray, text);
        QFETCH(bool, held);
        QVERIFY(QDir().mkpath(data() + "/Reefcanvas"));
        QFile f(lock_file(data()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        std::unique_ptr<HeldLock> holder;
        if (held) {
            holder = std::make_unique<HeldLock>(lock_file(data()));
            QVERIFY(holder->fd >= 0);
        }
        Run run(home(), data(), {"--screenshot", root_.filePath("taken.png")});
        QVERIFY(run.process->waitForFinished(60000));
        if (held) {
            QCOMPARE(run.process->exitCode(), 1);
            QVERIFY2(run.said("⚠️ [INSTANCE] Reefcanvas already runs on the data folder"), run.out.constData());
            QVERIFY(!run.said("brought to the front"));  // nobody answered
            QVERIFY(QFile::exists(lock_file(data())));   // not removed under its holder
            return;
        }
        QCOMPARE(run.process->exitCode(), 0);
        QVERIFY2(run.said("[INSTANCE] This program holds the data folder"), run.out.constData());
        QVERIFY(!QFile::exists(lock_file(data())));
        QCOMPARE(sockets_in(home() + "/run"), (QMap<QString, int>()));
    }

    // The socket lies in the runtime folder when it is the user's alone, else in the data folder,
    // open to the user only; SIGTERM and SIGINT end the program (as signals) without leaving it
    // or the lock file behind, and the next start holds the folder.
    void the_socket_is_the_users_and_goes_with_the_program_data() {
        QTest::addColumn<int>("runtime_mode");  // of the runtime folder; -1: no runtime folder
        QTest::addColumn<bool>("in_runtime");
        QTest::addColumn<int>("signal");
        QTest::newRow("runtime folder, SIGTERM") << 0700 << true << int(SIGTERM);
        QTest::newRow("no runtime folder, SIGINT") << -1 << false << int(SIGINT);
        QTest::newRow("runtime folder open to others, SIGTERM") << 0755 << false << int(SIGTERM);
    }
    void the_socket_is_the_users_and_goes_with_the_program() {
        QFETCH(int, runtime_mode);
        QFETCH(bool, in_runtime);
        QFETCH(int, signal);
        const QString runtime = home() + "/run";
        if (runtime_mode >= 0) QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(runtime_mode)), 0);
        const QList<QPair<QString, QString>> env = {{"XDG_RUNTIME_DIR", runtime_mode >= 0 ? runtime : QString()}};
        const QString socket_dir = in_runtime ? runtime : data() + "/Reefcanvas";
        const QString prefix = in_runtime ? "reefcanvas-" : ".reefcanvas.sock";
        {
            Run first(home(), data(), {}, env);
            QTRY_VERIFY_WITH_TIMEOUT(first.said("[INSTANCE] This program holds the data folder"), 60000);
            const QMap<QString, int> sockets = sockets_in(socket_dir, prefix);
            QCOMPARE(sockets.size(), 1);
            QCOMPARE(sockets.first() & 077, 0);
            if (!in_runtime) QCOMPARE(sockets_in(runtime), (QMap<QString, int>()));
            QVERIFY(rc::test::send_signal(*first.process, signal));
            QVERIFY(first.process->waitForFinished(10000));
            QCOMPARE(first.process->exitStatus(), QProcess::CrashExit);
            QCOMPARE(sockets_in(socket_dir, prefix), (QMap<QString, int>()));
            QVERIFY(!QFile::exists(lock_file(data())));
        }
        Run next(home(), data(), {"--screenshot", root_.filePath("next.png")}, env);
        QVERIFY(next.process->waitForFinished(60000));
        QCOMPARE(next.process->exitCode(), 0);
        QVERIFY(next.said("[INSTANCE] This program holds the data folder"));
    }

    // The program's own restart replaces its process (exec, same process id): the new image holds
    // the folder at once, found no socket left by the old one, and a start beside it is refused.
    void the_exec_restart_gets_the_folder_back() {
        QVERIFY(QDir().mkpath(data()));
        Run child(home(), data(), {"--hold-then-restart", data()}, {}, QCoreApplication::applicationFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(child.said("restarted image holds the folder"), 20000);
        QVERIFY2(child.said("first image holds the folder"), child.out.constData());
        const QString pid = QString::number(child.process->processId());
        QVERIFY2(child.said(qPrintable("first image holds the folder, process " + pid)), child.out.constData());
        QVERIFY2(child.said(qPrintable("restarted image holds the folder, process " + pid + ", socket left: no")), child.out.constData());
        rc::test::ScopedEnv env({"XDG_RUNTIME_DIR"});
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home() + "/run"));
        rc::InstanceGuard beside(data());
        QVERIFY(!beside.acquire());
        QVERIFY(beside.ask_holder_to_raise());
        QTRY_VERIFY(child.said("asked to raise"));
    }

    // A lock file is opened without following a link and must be a regular file of one name: a
    // link (to a file, or to nothing), a folder, a FIFO, a socket or a second hard link in its
    // place, a folder the user may not write in and a lock file the user may not write are each
    // named in words, with what to do. Neither the file a link names, nor the other name of a hard
    // link, nor the name of a dangling link is written; no start waits or claims that another
    // program runs.
    void a_lock_that_cannot_be_used_is_named_in_words_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");  // %1: the lock file, %2: the data folder
        QTest::addColumn<QString>("todo");
        QTest::addColumn<bool>("start");  // also start the program on it
        const QString remove = "Remove it, then start the program again.";
        QTest::newRow("link to a file") << "link" << "%1 is a symbolic link, not a regular file." << remove << true;
        QTest::newRow("link to nothing") << "dangling" << "%1 is a symbolic link, not a regular file." << remove << false;
        QTest::newRow("folder") << "folder" << "%1 is a folder, not a regular file." << remove << true;
        QTest::newRow("FIFO") << "fifo" << "%1 is a named pipe (FIFO), not a regular file." << remove << false;
        QTest::newRow("socket") << "socket" << "%1 is a socket, not a regular file." << remove << false;
        QTest::newRow("hard link")
            << "hardlink" << "%1 is a file with another name as well (a hard link): the program would overwrite that other file."
            << "Remove this name (the file stays under its other name), then start the program again." << true;
        QTest::newRow("folder the user may not write in")
            << "read-only folder"
            << "The data folder %2 cannot be written (this user may not write in it), so the program cannot keep its lock file there."
            << "Make the folder writable for this user, or set XDG_DATA_HOME to a writable place for the data folder, then start "
               "the program again."
            << false;
        QTest::newRow("lock file the user may not write")
            << "read-only file" << "%1 cannot be opened for writing: this user may not write it."
            << "Remove it, or give this user permission to write it, then start the program again." << false;
    }
    void a_lock_that_cannot_be_used_is_named_in_words() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QFETCH(QString, todo);
        QFETCH(bool, start);
        const QString folder = data() + "/Reefcanvas";
        QVERIFY(QDir().mkpath(folder));
        const QString lock = lock_file(data());
        const QString outside = root_.filePath("outside.txt");
        const QString nowhere = root_.filePath("nowhere.txt");
        QFile::remove(outside);
        QFile::remove(nowhere);
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
        f.close();
        QLocalServer socket;
        if (kind == "link") QVERIFY(QFile::link(outside, lock));
        if (kind == "dangling") QVERIFY(QFile::link(nowhere, lock));
        if (kind == "folder") QVERIFY(QDir().mkpath(lock));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        if (kind == "socket") QVERIFY(socket.listen(lock));
        if (kind == "hardlink") QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(lock).constData()), 0);
        if (kind == "read-only file") {
            QFile made(lock);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.close();
            QVERIFY(QFile::setPermissions(lock, QFile::ReadOwner));
        }
        if (kind == "read-only folder")
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        struct Writable {
            QString folder;
            ~Writable() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
        } writable_again{folder};
        const QString said_what = QString(what).replace("%1", lock).replace("%2", folder);
        {
            WithoutFileOverride as_a_user;  // the permissions hold for this test as for a user
            rc::InstanceGuard guard(folder);
            QVERIFY(!guard.acquire());
            QCOMPARE(guard.lock_problem().what, said_what);
            QCOMPARE(guard.lock_problem().todo, todo);
        }
        if (start) {
            Run run(home(), data(), {"--screenshot", root_.filePath("lock.png")}, {{"REEFCANVAS_RESTARTED", "m"}});
            QVERIFY(run.process->waitForFinished(60000));
            QCOMPARE(run.process->exitCode(), 1);
            QVERIFY2(run.said(qPrintable("❌ [INSTANCE] The data folder's lock file cannot be used. " + said_what + " " + todo)),
                     run.out.constData());
            QVERIFY(!run.said("already runs"));
            QVERIFY(!run.said("waits for the program it replaces"));
            QVERIFY(QFile::exists(root_.filePath("lock.png")));  // the box was shown
        }
        QFile back(outside);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("keep me\n"));
        QVERIFY(!QFileInfo::exists(nowhere));
        QFileInfo there(lock);
        QCOMPARE(there.isSymLink(), kind == "link" || kind == "dangling");  // left where it was
    }

    // The mark of the program's own restart counts only from the real environment: the same
    // variable in the working folder's .env neither takes over a hand-over made for that mark nor
    // lets a start wait beside a running program.
    void a_restart_mark_from_the_env_file_does_not_count() {
        const QString folder = data() + "/Reefcanvas";
        QVERIFY(QDir().mkpath(folder));
        const QString handover = folder + "/restart_handover.json";
        QFile h(handover);
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write("{\"mark\": \"m1\", \"ch_names\": [\"a\", \"b\", \"c\", \"d\", \"e\"],"
                " \"ch_colors\": [\"#111111\", \"#222222\", \"#333333\", \"#444444\", \"#555555\"], \"voltage\": 12,"
                " \"modes\": [{\"name\": \"Forged\", \"steps\": []}], \"active_mode\": 0, \"active_slot\": 0,"
                " \"acclimatisation\": {\"active\": false, \"start_time\": 0, \"total_days\": 7},"
                " \"autosave_failures_reported\": []}");
        h.close();
        QFile env(home() + "/.env");
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write("REEFCANVAS_RESTARTED=m1\n");
        env.close();

        Run first(home(), data(), {});
        QTRY_VERIFY_WITH_TIMEOUT(first.said("Autoload sauber ausgeführt") || first.said("taken over from the program before"),
                                 60000);
        QVERIFY2(!first.said("taken over from the program before"), first.out.constData());
        QVERIFY(first.said("[INSTANCE] This program holds the data folder"));
        QVERIFY(QFile::exists(handover));  // a normal start leaves it alone

        Run second(home(), data(), {"--screenshot", root_.filePath("second.png")});
        QVERIFY(second.process->waitForFinished(60000));
        QCOMPARE(second.process->exitCode(), 1);
        QVERIFY2(second.said("⚠️ [INSTANCE] Reefcanvas already runs on the data folder"), second.out.constData());
        QVERIFY(!second.said("waits for the program it replaces"));
    }

    // A lock only guards the file that is there: when the file a start opened is removed (its
    // holder ended) and perhaps made anew (by another start) before the lock is taken, the start
    // takes the file that is there now, and a start beside it is refused. A file replaced again
    // and again is given up on after three looks.
    void the_lock_is_on_the_file_that_is_there_data() {
        QTest::addColumn<QString>("between");  // what happens between open and lock
        QTest::addColumn<int>("times");        // on so many of the start's locks in a row
        QTest::addColumn<bool>("held");
        QTest::newRow("removed") << "remove" << 1 << true;
        QTest::newRow("removed and made anew") << "replace" << 1 << true;
        QTest::newRow("replaced on three looks in a row") << "replace" << 3 << false;
        QTest::newRow("replaced on every look") << "replace" << 1000 << false;
    }
    void the_lock_is_on_the_file_that_is_there() {
        QFETCH(QString, between);
        QFETCH(int, times);
        QFETCH(bool, held);
        QVERIFY(QDir().mkpath(data()));
        const QString lock = QDir(data()).filePath(".reefcanvas.lock");
        rc::InstanceGuard first(data()), beside(data());
        QCOMPARE(first.lock_path(), lock);
        int left = times;
        std::function<void()> step;
        step = [&] {
            QFile::remove(lock);
            if (between == "replace") {
                QFile made(lock);
                QVERIFY(made.open(QIODevice::WriteOnly));
            }
            if (--left > 0) g_before_next_lock = step;
        };
        g_before_next_lock = step;
        const bool took = first.acquire();
        g_before_next_lock = nullptr;
        QCOMPARE(took, held);
        if (!held) return;
        QVERIFY(!beside.acquire());
        // The file names its holder: process, program and computer.
        QFile f(lock);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()).split('\n').mid(0, 3),
                 (QStringList{QString::number(QCoreApplication::applicationPid()),
                              QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QHostInfo::localHostName()}));
    }

    // A normal start beside a running program is refused at once; the program's own restart waits
    // for the program it replaces (and says so once), and gives up when that one does not end.
    void a_start_waits_only_when_it_is_a_restart_data() {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("holder_ends");  // the holder ends once the start has begun to wait
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("waited");
        QTest::newRow("a normal start") << false << true << false << false;
        QTest::newRow("the restart, the old program ends") << true << true << true << true;
        QTest::newRow("the restart, the old program stays") << true << false << false << true;
    }
    void a_start_waits_only_when_it_is_a_restart() {
        QFETCH(bool, restart);
        QFETCH(bool, holder_ends);
        QFETCH(bool, held);
        QFETCH(bool, waited);
        QVERIFY(QDir().mkpath(data()));
        rc::test::ScopedEnv env({rc::kRestartedVariable});
        if (restart) qputenv(rc::kRestartedVariable, "0123");
        else qunsetenv(rc::kRestartedVariable);
        auto holder = std::make_unique<rc::InstanceGuard>(data());
        QVERIFY(holder->acquire());
        rc::InstanceGuard start(data());
        int waits = 0;
        // A normal start that waited would take the folder here instead of being refused.
        const bool took = start.hold_for_start(restart && !holder_ends ? 300 : 60000, [&] {
            ++waits;
            if (holder_ends) holder.reset();
        });
        rc::set_restart_handover({}, {});
        QCOMPARE(took, held);
        QCOMPARE(waits, waited ? 1 : 0);
        QVERIFY(!qEnvironmentVariableIsSet(rc::kRestartedVariable));  // not passed on to what it starts
    }

    // When the new program image cannot be started, the program goes on with its folder: the lock
    // and the socket are taken again (a start beside it is refused and its ask answered, the ways
    // out remove the files again), and the hand-over made for the restart is dropped.
    void a_failed_exec_takes_the_folder_back() {
        QVERIFY(QDir().mkpath(data()));
        rc::test::ScopedEnv env({"APPIMAGE", "XDG_RUNTIME_DIR", rc::kRestartedVariable});
        qunsetenv(rc::kRestartedVariable);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home() + "/run"));
        const QString broken = root_.filePath("broken.AppImage");  // executable, but no program
        {
            QFile f(broken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a program\n");
        }
        QVERIFY(QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("APPIMAGE", QFile::encodeName(broken));
        rc::test::Scoped from_env(rc::appimage_from_environment());
        rc::appimage_from_environment() = true;
        // Never exec this test program itself.
        QCOMPARE(rc::current_restart_command().program, QFileInfo(broken).absoluteFilePath());

        rc::InstanceGuard guard(data());
        struct Unhook {
            ~Unhook() {
                rc::set_restart_keeper({}, {});
                rc::set_restart_handover({}, {});
            }
        } unhook;
        QVERIFY(guard.hold_for_start(0));
        int raised = 0;
        guard.listen([&] { ++raised; });
        QVERIFY(QFile::exists(guard.server_name()));
        QStringList keeper;
        rc::set_restart_keeper([&](const QString& mark) { keeper << "saved " + mark; }, [&] { keeper << "dropped"; });
        QString error;
        const bool restarted = rc::exec_restart(&error);
        QVERIFY(!restarted);
        QVERIFY(!error.isEmpty());
        QCOMPARE(keeper.size(), 2);
        QVERIFY(keeper[0].startsWith("saved "));
        QCOMPARE(keeper[1], QStringLiteral("dropped"));
        QVERIFY(!qEnvironmentVariableIsSet(rc::kRestartedVariable));

        rc::InstanceGuard beside(data());
        QVERIFY(!beside.acquire());
        QTRY_VERIFY(QFile::exists(guard.server_name()));
        auto asked = std::async(std::launch::async, [&beside] { return beside.ask_holder_to_raise(10000); });
        QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QVERIFY(asked.get());
        QCOMPARE(raised, 1);
        rc::remove_instance_files();
        QVERIFY(!QFile::exists(guard.lock_path()));
        QVERIFY(!QFile::exists(guard.server_name()));
    }

    // The ways out keep the names of the files they remove in places of a fixed size: a socket name
    // that does not fit its place (a data folder with a very long path) is left out, the lock file
    // still goes, and no other file goes in its stead (such as the one named by the socket's name
    // run on into the lock's).
    void a_socket_name_too_long_to_keep_removes_nothing_else() {
        rc::test::ScopedEnv env({"XDG_RUNTIME_DIR", rc::kRestartedVariable});
        qunsetenv("XDG_RUNTIME_DIR");  // the socket goes into the data folder
        qunsetenv(rc::kRestartedVariable);
        // A folder (of parts up to 199 letters long) whose socket name is 512 bytes long, the size
        // of its place.
        QString folder = root_.filePath("long");
        while (folder.size() < 512 - qsizetype(qstrlen("/.reefcanvas.sock")))
            folder += (folder.size() % 200 == 0 ? "/" : "d");
        rc::InstanceGuard guard(folder);
        QCOMPARE(QFile::encodeName(guard.server_name()).size(), 512);
        const QString run_on = guard.server_name() + guard.lock_path();
        QVERIFY(QDir().mkpath(QFileInfo(run_on).path()));
        QFile other(run_on);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        struct Unhook {
            ~Unhook() { rc::set_restart_handover({}, {}); }
        } unhook;
        QVERIFY(guard.hold_for_start(0));
        rc::remove_instance_files();
        QVERIFY(!QFile::exists(guard.lock_path()));
        QVERIFY(QFile::exists(run_on));
    }

    // A program started with its standard input closed gets descriptor 0 for its lock: it holds the
    // folder, listens and lets go of it as with any other.
    void a_lock_on_descriptor_0_holds() {
        QVERIFY(QDir().mkpath(data()));
        struct Stdin {
            int saved = ::dup(0);
            ~Stdin() {
                ::dup2(saved, 0);
                ::close(saved);
            }
        } stdin_back;
        QVERIFY(stdin_back.saved > 0);
        rc::InstanceGuard guard(data()), beside(data());
        ::close(0);
        QVERIFY(guard.acquire());
        QCOMPARE(QFileInfo(QStringLiteral("/proc/self/fd/0")).symLinkTarget(), guard.lock_path());
        QVERIFY(guard.acquire());  // held already
        guard.listen([] {});
        QVERIFY(QFile::exists(guard.server_name()));
        QVERIFY(!beside.acquire());
        guard.release();
        QVERIFY(!QFile::exists(guard.server_name()));
        QVERIFY(beside.acquire());
    }

    // Letting go of the folder lets another take it, in the same process too.
    void release_lets_another_take_the_folder() {
        QVERIFY(QDir().mkpath(data()));
        rc::InstanceGuard first(data()), second(data());
        QVERIFY(first.acquire());
        QVERIFY(!second.acquire());
        first.release_lock();
        QVERIFY(second.acquire());
        QVERIFY(!first.acquire());
    }
};

// The child of the_exec_restart_gets_the_folder_back: takes the folder as a start does, then
// restarts itself with exec; the new image takes it back and stays until it is ended.
static int hold_then_restart(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool restarted = qEnvironmentVariableIsSet(rc::kRestartedVariable);
    rc::InstanceGuard guard(QString::fromLocal8Bit(argv[2]));
    const bool socket_left = QFile::exists(guard.server_name());
    if (!guard.hold_for_start(30000)) {
        std::printf("refused\n");
        return 1;
    }
    guard.listen([] { std::printf("asked to raise\n"); std::fflush(stdout); });
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    if (restarted) {
        std::printf("restarted image holds the folder, process %s, socket left: %s\n", pid.constData(), socket_left ? "yes" : "no");
        std::fflush(stdout);
        return app.exec();
    }
    std::printf("first image holds the folder, process %s\n", pid.constData());
    QString error;
    rc::exec_restart(&error);
    std::printf("restart failed: %s\n", qPrintable(error));
    return 2;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-then-restart") == 0) return hold_then_restart(argc, argv);
    QApplication app(argc, argv);
    InstancesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_instances.moc"
