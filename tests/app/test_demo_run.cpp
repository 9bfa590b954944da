// sim/demo/run, the demo mode's start, against stand-ins for what it starts (the services, the
// board's pty bridge, the session bus, the keyring daemon and the program): the AI and speech keys
// reach the program alone, and a second start while a demo runs touches nothing of it and leaves
// the word to the program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

void put(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (executable) QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stand-in that writes its environment to $FAKE_DEMO_LOG/<name>.env and then lives until it is
// ended (the demo ends what it started).
QByteArray helper(const char* name, const QByteArray& before_sleep = {}) {
    return QByteArray("#!/bin/bash\nenv > \"$FAKE_DEMO_LOG/") + name + ".env.$$\"\n" + before_sleep + "exec sleep 600\n";
}

}  // namespace

class TestDemoRun : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString path(const QString& rel) const { return root_.filePath(rel); }
    QString demo() const { return path("demo"); }
    QString log() const { return path("log"); }

    QStringList logged(const QString& name) const { return QDir(log()).entryList({name + ".env.*"}, QDir::Files); }
    QByteArray logged_env(const QString& file) const { return bytes(QDir(log()).filePath(file)); }

    std::unique_ptr<QProcess> start_demo() {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", path("fakebin") + ":" + env.value("PATH"));
        env.insert("HOME", path("home"));
        env.insert("REEFCANVAS_DEMO_DIR", demo());
        env.insert("FAKE_DEMO_LOG", log());
        env.insert("FAKE_DEMO_ROOT", root_.path());
        env.remove("REEFCANVAS_DEMO_STAGE");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start("bash", {path("src/sim/demo/run"), path("build")});
        return p;
    }

private slots:
    // A demo that a failed check left running: its stand-ins end (each is named by its process id).
    void cleanup() {
        QFile::remove(path("hold"));
        for (const QString& file : QDir(log()).entryList({"*.env.*"}, QDir::Files)) {
            const pid_t pid = file.section('.', -1).toInt();
            // Only while that process id is still the stand-in (its environment names this log).
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (pid > 1 && environ.open(QIODevice::ReadOnly) &&
                environ.readAll().split('\0').contains("FAKE_DEMO_LOG=" + QFile::encodeName(log())))
                ::kill(pid, SIGTERM);
        }
    }

    void init() {
        for (const char* d : {"src", "build", "fakebin", "log", "demo", "home"}) QDir(path(d)).removeRecursively();
        QVERIFY(QDir().mkpath(log()));
        QVERIFY(QDir().mkpath(path("home")));
        // The demo's own tree: its start, its files, and the board's package as if installed.
        const QString source = QStringLiteral(REEFCANVAS_SOURCE_DIR "/sim/demo");
        put(path("src/sim/demo/run"), bytes(source + "/run"), true);
        put(path("src/sim/demo/controller_files/boot.py"), bytes(source + "/controller_files/boot.py"));
        put(path("src/sim/demo/profiles/Reef day.json"), bytes(source + "/profiles/Reef day.json"));
        QVERIFY(QDir().mkpath(path("src/sim/demo/bin")));
        QVERIFY(QDir().mkpath(path("src/sim/board/node_modules")));
        // The build: the services write the settings file as the real ones do, with the keys.
        put(path("build/controller_profiles.json"), "{}");
        put(path("build/sim/demo_services"),
            helper("services", "printf 'REEFCANVAS_AI_ENDPOINT=http://127.0.0.1:1/ai\\nREEFCANVAS_AI_KEY=demo-ai-key\\n"
                               "REEFCANVAS_SPEECH_KEY=demo-speech-key\\n' > \"$2\"\n"),
            true);
        // The program: the first one holds the data folder until the test lets it end.
        put(path("build/reefcanvas"),
            "#!/bin/bash\n"
            "env > \"$FAKE_DEMO_LOG/program.env.$$\"\n"
            "if mkdir \"$FAKE_DEMO_ROOT/first-program\" 2>/dev/null; then\n"
            "  mkdir -p \"$HOME/.local/share/Reefcanvas\" && touch \"$HOME/.local/share/Reefcanvas/.reefcanvas.lock\"\n"
            "  while [ -e \"$FAKE_DEMO_ROOT/hold\" ]; do sleep 0.05; done\n"
            "fi\n"
            "echo \"stand-in program ran in $PWD\"\n",
            true);
        QDir(path("first-program")).removeRecursively();
        put(path("fakebin/socat"), helper("socat", "echo boot >> \"$DEMO_BOARD_EVENTS\"\n"), true);
        put(path("fakebin/dbus-daemon"), helper("dbus", "echo unix:path=/nonexistent/bus\n"), true);
        put(path("fakebin/gnome-keyring-daemon"), helper("keyring"), true);
    }

    // The services, the board bridge, the bus and the keyring daemon get neither key; the program
    // gets both.
    void the_keys_go_to_the_program_alone() {
        auto demo_run = start_demo();
        QVERIFY(demo_run->waitForFinished(60000));
        QVERIFY2(demo_run->exitCode() == 0, demo_run->readAll().constData());
        for (const char* name : {"socat", "dbus", "keyring"}) {
            const QStringList files = logged(name);
            QCOMPARE(files.size(), 1);
            const QByteArray env = logged_env(files.first());
            QVERIFY2(!env.contains("REEFCANVAS_AI_KEY") && !env.contains("REEFCANVAS_SPEECH_KEY"), name);
            QVERIFY2(env.contains("REEFCANVAS_AI_ENDPOINT=http://127.0.0.1:1/ai"), name);  // the rest of the settings
        }
        const QStringList program = logged("program");
        QCOMPARE(program.size(), 1);
        const QByteArray env = logged_env(program.first());
        QVERIFY(env.contains("\nREEFCANVAS_AI_KEY=demo-ai-key\n"));
        QVERIFY(env.contains("\nREEFCANVAS_SPEECH_KEY=demo-speech-key\n"));
    }

    // While a demo runs, a second start removes and starts nothing: it starts the program on the
    // demo's data folder (which says that it runs already and brings its window to the front).
    void a_second_start_touches_nothing_of_a_running_demo() {
        put(path("hold"), "");
        auto first = start_demo();
        QTRY_COMPARE_WITH_TIMEOUT(logged("program").size(), 1, 60000);
        const QString marker = demo() + "/run/marker";
        put(marker, "the first demo's");
        const QByteArray settings = bytes(demo() + "/run/services.env");
        QVERIFY(!settings.isEmpty());

        auto second = start_demo();
        QVERIFY(second->waitForFinished(60000));
        const QString out = QString::fromUtf8(second->readAll());
        QVERIFY2(second->exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains("stand-in program ran in " + demo() + "/work"), qPrintable(out));
        QCOMPARE(bytes(marker), QByteArray("the first demo's"));
        QCOMPARE(bytes(demo() + "/run/services.env"), settings);
        QCOMPARE(logged("services").size(), 1);
        QCOMPARE(logged("socat").size(), 1);
        QCOMPARE(logged("program").size(), 2);
        QVERIFY(first->state() != QProcess::NotRunning);

        QVERIFY(QFile::remove(path("hold")));
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDemoRun)
#include "test_demo_run.moc"
