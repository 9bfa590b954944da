// Start-up rules: environment file, program directory, data folders, restart command, and the
// controller address check.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "app/startup.h"
#include "common/platform.h"
#include "fakes/console_capture.h"
#include "fakes/scoped.h"
#include "link/controller_address.h"

using namespace rc;

namespace {

// Opens the file for writing, which empties one that already exists, and closes it on return, so
// the bytes are on disk before the caller loads them. Parent folders are not made. A failed
// QVERIFY here leaves only this helper: the test is marked as failed but its remaining lines still
// run.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once for
// each row. The slots share one process, so environment variables and the port lister outlive a
// slot unless it puts them back; that is why tests list the names they touch before changing them.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void dotenv_keeps_set_variables();
    void dotenv_missing_file_is_skipped();
    void dotenv_bounds_what_references_grow_to();
    void dotenv_bounds_every_value_data();
    void dotenv_bounds_every_value();
    void dotenv_huge_files_data();
    void dotenv_huge_files();
    void program_directory_rules_data();
    void program_directory_rules();
    void files_directory_rules_data();
    void files_directory_rules();
    void simulated_board_is_offered_while_it_exists();
    void data_folders_data();
    void data_folders();
    void data_folder_blocked_by_a_file();
    void restart_command_rules_data();
    void restart_command_rules();
    void controller_address_data();
    void controller_address();
};

void TestStartup::dotenv_keeps_set_variables() {
    QTemporaryDir dir;
    test::ScopedEnv env({"RC_T_PRESET", "RC_T_NEW", "RC_T_REF", "RC_T_QUOTED", "RC_T_EXPORTED", "AZaz_09.rc_t", "_rc_t",
                         "9rc_t", "rc-t"});
    // Set before the load, because two checks rest on it: the file's own RC_T_PRESET line must
    // lose to it, and RC_T_REF must resolve to it.
    qputenv("RC_T_PRESET", "from-environment");
    // A value inherited from the shell would win over the file's, just as RC_T_PRESET does, and
    // the checks below would fail for the wrong reason.
    for (const char* name : {"RC_T_NEW", "RC_T_REF", "RC_T_QUOTED", "RC_T_EXPORTED", "AZaz_09.rc_t", "_rc_t", "9rc_t", "rc-t"})
        qunsetenv(name);
    write(dir.filePath(".env"),
          "# comment line\n"
          "RC_T_PRESET=from-file\n"
          "RC_T_NEW=fresh value # trailing comment\n"
          "RC_T_REF=${RC_T_PRESET}/x\n"
          "RC_T_QUOTED=\"a # not a comment\"\n"
          "export RC_T_EXPORTED=yes\n"
          "AZaz_09.rc_t=name\n"
          "_rc_t=name\n"
          "9rc_t=no name\n"
          "rc-t=no name\n"
          "not an assignment\n");
    const QStringList set = load_dotenv(dir.filePath(".env"));
    QCOMPARE(qEnvironmentVariable("RC_T_PRESET"), QStringLiteral("from-environment"));
    // The blank before "#" goes together with the comment; inside double quotes, two checks
    // further down, "#" is ordinary text.
    QCOMPARE(qEnvironmentVariable("RC_T_NEW"), QStringLiteral("fresh value"));
    // The reference comes after the file's RC_T_PRESET=from-file line, yet yields the
    // environment's value: a line that loses has no effect on later references either.
    QCOMPARE(qEnvironmentVariable("RC_T_REF"), QStringLiteral("from-environment/x"));
    QCOMPARE(qEnvironmentVariable("RC_T_QUOTED"), QStringLiteral("a # not a comment"));
    QCOMPARE(qEnvironmentVariable("RC_T_EXPORTED"), QStringLiteral("yes"));
    // The returned list names what the load itself set, so a variable that was already there is
    // not in it.
    QVERIFY(!set.contains(QStringLiteral("RC_T_PRESET")));
    // A name: a letter or "_" first, then letters, digits, "_" and ".".
    QCOMPARE(qEnvironmentVariable("AZaz_09.rc_t"), QStringLiteral("name"));
    QCOMPARE(qEnvironmentVariable("_rc_t"), QStringLiteral("name"));
    // "9rc_t" starts with a digit and "rc-t" holds a hyphen, so neither is a name and both lines
    // are passed over.
    QVERIFY(!qEnvironmentVariableIsSet("9rc_t"));
    QVERIFY(!qEnvironmentVariableIsSet("rc-t"));
}

void TestStartup::dotenv_missing_file_is_skipped() {
    QTemporaryDir dir;
    // The file is never made. The load returns an empty list instead of throwing, so a start
    // without an environment file is normal.
    QVERIFY(load_dotenv(dir.filePath(".env")).isEmpty());
}

// Lines that each repeat the one before twice double the value line by line: the first line whose
// value would pass the bound is left out with a console line, and so is every later one that
// refers to it; lines beside them still load.
void TestStartup::dotenv_bounds_what_references_grow_to() {
    QTemporaryDir dir;
    // RC_T_GROWi would hold 2^i characters: 1 for RC_T_GROW0, 8 for RC_T_GROW3, 65536 for
    // RC_T_GROW16.
    const int lines = 24;  // 2^23 characters unbounded: the bound cuts well before
    QList<QByteArray> names;
    for (int i = 0; i < lines; ++i) names << "RC_T_GROW" + QByteArray::number(i);
    names << "RC_T_BESIDE";
    // Then copies of the longest: each within the bound, together past the bound of the whole file.
    const int copies = 16;
    for (int i = 0; i < copies; ++i) names << "RC_T_COPY" + QByteArray::number(i);
    // Clears the variables even when a failed check returns early. It holds a reference, so the
    // list must be declared before it and outlive it; names added to the list are covered too.
    struct Unset {
        const QList<QByteArray>& names;
        ~Unset() {
            for (const QByteArray& n : names) qunsetenv(n.constData());
        }
    } unset_after{names};
    // A variable already present would be kept in place of the file's value and break the
    // doubling, so the test stops here in that case.
    for (const QByteArray& n : names) QVERIFY(!qEnvironmentVariableIsSet(n.constData()));
    QByteArray text = "RC_T_GROW0=x\n";
    // For i = 3 this writes RC_T_GROW3=${RC_T_GROW2}${RC_T_GROW2}, two times 4 characters.
    for (int i = 1; i < lines; ++i)
        text += "RC_T_GROW" + QByteArray::number(i) + "=${RC_T_GROW" + QByteArray::number(i - 1) + "}${RC_T_GROW" +
                QByteArray::number(i - 1) + "}\n";
    // Stands after the lines that are refused, so its value, 8 characters and a "-", shows that
    // the load went on past them.
    text += "RC_T_BESIDE=\"${RC_T_GROW3}-\"\n";
    for (int i = 0; i < copies; ++i) text += "RC_T_COPY" + QByteArray::number(i) + "=${RC_T_GROW16}\n";
    write(dir.filePath(".env"), text);
    QByteArray console;
    {
        test::ConsoleCapture capture;
        load_dotenv(dir.filePath(".env"));
        // The text is taken while the capture is still alive; the block then ends it, so the
        // checks below run with the console as it was.
        console = capture.text();
    }
    // 2^16 = kMaxDotenvValue characters is the longest that loads.
    QCOMPARE(qEnvironmentVariable("RC_T_GROW16").size(), qsizetype(65536));
    QCOMPARE(qEnvironmentVariable("RC_T_GROW16"), QString(65536, QLatin1Char('x')));
    // It would hold 2 x 65536 = 131072 characters. Refused means not set at all, rather than cut
    // to the bound.
    QVERIFY(!qEnvironmentVariableIsSet("RC_T_GROW17"));
    QCOMPARE(qEnvironmentVariable("RC_T_BESIDE"), QStringLiteral("xxxxxxxx-"));
    QVERIFY2(console.contains("⚠️ [ENV] " + QFile::encodeName(dir.filePath(".env")) +
                              ": RC_T_GROW17 left out: its value would be longer than 65536 bytes.\n"),
             console.constData());
    // Each later line refers to one left out, which is empty: none grows past the bound again.
    for (int i = 18; i < lines; ++i) QCOMPARE(qEnvironmentVariable(names[i].constData()), QString());
    // 2^17 + 8 bytes of values so far (the doubled lines and the one beside), and their names: 13
    // copies of 2^16 fit within 2^20 in all, the 14th does not; the three left out are one line.
    QCOMPARE(qEnvironmentVariable("RC_T_COPY12").size(), qsizetype(65536));
    QVERIFY(!qEnvironmentVariableIsSet("RC_T_COPY13"));
    QVERIFY2(console.contains(": 3 names left out (RC_T_COPY13, RC_T_COPY14, RC_T_COPY15): the variables the file sets "
                              "would take more than 1048576 bytes in all.\n"),
             console.constData());
    // One line for RC_T_GROW17 and one for the three copies together. RC_T_GROW18 to RC_T_GROW23
    // add none, since their references are empty and nothing of theirs is too long.
    QCOMPARE(console.count("[ENV]"), 2);
}

// Every value is bounded, however it is written: quoted in either way or not, with references
// or none. The bound counts the bytes the value takes in the environment (its UTF-8).
void TestStartup::dotenv_bounds_every_value_data() {
    QTest::addColumn<QByteArray>("line");  // NAME=... with %1 for the value's text
    QTest::addColumn<QString>("unit");     // repeated to make the value
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("loads");
    // Must equal the program's bound for one value: the rows at it and one past it pin the limit
    // from both sides.
    const int most = 65536;
    QTest::newRow("single quotes, at the bound") << QByteArray("RC_T_V='%1'") << "x" << most << true;
    QTest::newRow("single quotes, 200,000 characters") << QByteArray("RC_T_V='%1'") << "x" << 200000 << false;
    QTest::newRow("single quotes, one past") << QByteArray("RC_T_V='%1'") << "x" << most + 1 << false;
    QTest::newRow("double quotes, one past") << QByteArray("RC_T_V=\"%1\"") << "x" << most + 1 << false;
    QTest::newRow("unquoted, one past") << QByteArray("RC_T_V=%1") << "x" << most + 1 << false;
    QTest::newRow("unquoted, at the bound") << QByteArray("export RC_T_V=%1") << "x" << most << true;
    // Two and three bytes a character: fewer characters than the bound, more bytes.
    QTest::newRow("single quotes, 32768 two-byte characters") << QByteArray("RC_T_V='%1'") << "é" << most / 2 << true;
    // 32769 x 2 = 65538 bytes, two past the bound, while the row before takes exactly 65536.
    // Counting characters would let both load.
    QTest::newRow("single quotes, 32769 two-byte characters") << QByteArray("RC_T_V='%1'") << "é" << most / 2 + 1 << false;
    // 30000 characters are less than half the bound, but they take 90000 bytes.
    QTest::newRow("double quotes, 30000 three-byte characters") << QByteArray("RC_T_V=\"%1\"") << "€" << 30000 << false;
}

void TestStartup::dotenv_bounds_every_value() {
    QFETCH(QByteArray, line);
    QFETCH(QString, unit);
    QFETCH(int, count);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    test::ScopedEnv env({"RC_T_V", "RC_T_AFTER"});
    // Both must start unset: an inherited RC_T_V would be kept and hide whether the line was
    // loaded or refused.
    qunsetenv("RC_T_V");
    qunsetenv("RC_T_AFTER");
    const QString value = unit.repeated(count);
    // The line goes through QString so that %1 can be filled with text outside ASCII, then back to
    // UTF-8. RC_T_AFTER follows to show that a refused line does not end the load.
    write(dir.filePath(".env"), QString::fromUtf8(line).arg(value).toUtf8() + "\nRC_T_AFTER=1\n");
    QByteArray console;
    {
        test::ConsoleCapture capture;
        load_dotenv(dir.filePath(".env"));
        console = capture.text();
    }
    QCOMPARE(qEnvironmentVariable("RC_T_V"), loads ? value : QString());
    // Needed beside the check above, which cannot tell an unset variable from an empty one.
    QCOMPARE(qEnvironmentVariableIsSet("RC_T_V"), loads);
    QCOMPARE(qEnvironmentVariable("RC_T_AFTER"), QStringLiteral("1"));
    QCOMPARE(console.contains(": RC_T_V left out: its value would be longer than 65536 bytes.\n"), !loads);
}

// A huge file: what passes the bound of the whole file is left out with one console line that
// counts the names (not a line for each), and what lies beyond the most the program reads is
// not read, with a line that says so.
void TestStartup::dotenv_huge_files_data() {
    // The sign picks the kind of file and the size gives the number of lines, so -5 means five
    // lines of 3,000,000 bytes each.
    QTest::addColumn<int>("names");        // lines of a 100-byte value each; < 0: of a 3 MB value; 0: a file too large to read
    QTest::addColumn<int>("set");          // names set (the first ones)
    QTest::addColumn<QByteArray>("line");  // the one console line
    // Five values come to about 15,000,000 bytes, below the 16777216 the program reads, so the
    // file is read and each value fails on its own length.
    QTest::newRow("five single-quoted values of 3 MB") << -5 << 0
                                                       << QByteArray(": 5 names left out (RC_T_000000, RC_T_000001, RC_T_000002, "
                                                                     "…): each value would be longer than 65536 bytes.\n");
    // 100000 - 4096 = 95904 names are left out, starting with index 4096. The 4096 that load take
    // about 450 KB with their names, well within the 1048576 bytes for the whole file, so it is
    // the number of names that stops the load.
    QTest::newRow("100,000 names") << 100000 << 4096
                                   << QByteArray(": 95904 names left out (RC_T_004096, RC_T_004097, RC_T_004098, …): the "
                                                 "file sets at most 4096 names.\n");
    QTest::newRow("larger than the program reads")
        << 0 << 0 << QByteArray(" was not read: it is larger than 16777216 bytes, the most the program reads.\n");
}

void TestStartup::dotenv_huge_files() {
    QFETCH(int, names);
    QFETCH(int, set);
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString path = dir.filePath(".env");
    QStringList all;
    // Padding to six digits gives names of equal length that match the ones spelled out in the
    // expected console lines.
    for (int i = 0; i < std::abs(names); ++i) all << "RC_T_" + QString::number(i).rightJustified(6, '0');
    QStringList loaded;
    // Refers to the list that is still empty here and filled by the load further down, so what
    // gets cleared is exactly what the load reports as set.
    struct Unset {
        const QStringList& names;
        ~Unset() {
            for (const QString& n : names) qunsetenv(n.toLatin1().constData());
        }
    } unset_after{loaded};
    {
        // The block closes the file before the load; otherwise buffered bytes could be missing
        // from what is read.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 16 x 1024 x 1024 + 1 = 16777217, a single byte more than the program reads.
        if (names == 0) QVERIFY(f.resize(16 * 1024 * 1024 + 1));  // a hole: nothing is written
        for (const QString& n : all)
            f.write(n.toLatin1() + (names < 0 ? "='" + QByteArray(3000000, 'v') + "'\n" : "=" + QByteArray(100, 'v') + "\n"));
    }
    QByteArray console;
    {
        test::ConsoleCapture capture;
        loaded = load_dotenv(path);
        console = capture.text();
    }
    // Compares order as well as content: the names that load are the first ones, in the order of
    // the file.
    QCOMPARE(loaded, all.mid(0, set));
    if (set > 0) QCOMPARE(qEnvironmentVariable(all[set - 1].toLatin1().constData()), QString(100, QLatin1Char('v')));
    // all[set] is the first name left out, so a row must keep set below the number of names:
    // all[0] for the five large values, all[4096] for the 100,000 names.
    if (!all.isEmpty()) QVERIFY(!qEnvironmentVariableIsSet(all[set].toLatin1().constData()));
    // Compares the whole captured text, so a second line of any kind would fail the test.
    QCOMPARE(console, "⚠️ [ENV] " + QFile::encodeName(path) + line);
}

void TestStartup::program_directory_rules_data() {
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QString>("appimage");
    QTest::addColumn<QString>("expected");
    // The mount wins: the folder of argv0 is expected and APPIMAGE is ignored.
    QTest::newRow("inside a mounted image, APPIMAGE set too")
        << "/tmp/.mount_ReefXy/usr/bin/reefcanvas" << "/home/u/Reef.AppImage" << "/tmp/.mount_ReefXy/usr/bin";
    // The path is joined to the working folder first: /tmp/.mount_Q1 and bin/reefcanvas give
    // /tmp/.mount_Q1/bin.
    QTest::newRow("relative invocation inside a mount") << "bin/reefcanvas" << "" << "/tmp/.mount_Q1/bin";
    // Outside a mount the folder that holds the image file counts, not that of argv0.
    QTest::newRow("APPIMAGE outside a mount") << "/usr/bin/reefcanvas" << "/home/u/apps/Reef.AppImage" << "/home/u/apps";
    // With neither a mount nor APPIMAGE, the answer is the folder of the executable path passed as
    // the last argument, /opt/reef/reefcanvas.
    QTest::newRow("plain run") << "./reefcanvas" << "" << "/opt/reef";
}

void TestStartup::program_directory_rules() {
    QFETCH(QString, argv0);
    QFETCH(QString, appimage);
    QFETCH(QString, expected);
    // The working folder follows from argv0 instead of having a column: the one row that starts
    // with "bin/" gets a folder inside a mount.
    const QString cwd = argv0.startsWith(QLatin1String("bin/")) ? QStringLiteral("/tmp/.mount_Q1") : QStringLiteral("/home/u");
    QCOMPARE(program_directory(argv0, cwd, appimage, QStringLiteral("/opt/reef/reefcanvas")), expected);
}

void TestStartup::files_directory_rules_data() {
    QTest::addColumn<QStringList>("files");  // files made under the temporary folder
    QTest::addColumn<QString>("expected");   // relative to it
    QTest::newRow("beside the executable (a build)") << QStringList{"bin/translations.json"} << "bin";
    QTest::newRow("installed") << QStringList{"share/reefcanvas/translations.json"} << "share/reefcanvas";
    QTest::newRow("both: the ones beside win") << QStringList{"bin/translations.json", "share/reefcanvas/translations.json"}
                                               << "bin";
    // A translations.json in another program's share folder does not count, so the result falls
    // back to the program directory even though the file is not there.
    QTest::newRow("neither: the program directory") << QStringList{"share/other/translations.json"} << "bin";
}

void TestStartup::files_directory_rules() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Made for every row, since some rows put no file into it and it is still the program
    // directory passed in.
    QDir().mkpath(dir.filePath("bin"));
    for (const QString& f : files) {
        // The write helper does not make folders, so share/reefcanvas has to exist first.
        QDir().mkpath(QFileInfo(dir.filePath(f)).absolutePath());
        write(dir.filePath(f), "{}");
    }
    QCOMPARE(files_directory(dir.filePath("bin")), dir.filePath(expected));
}

void TestStartup::simulated_board_is_offered_while_it_exists() {
    test::ScopedEnv env({"REEFCANVAS_SIMULATED_BOARD_PORT"});
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyACM0");
    qputenv("REEFCANVAS_SIMULATED_BOARD_PORT", device.toUtf8());
    offer_simulated_board();
    // The offer is made once, before the device exists. The same offer must yield an entry after
    // the file appears, so existence is checked at listing time.
    QVERIFY(list_serial_ports().empty());  // no device yet
    write(device, "");
    const std::vector<SerialPortEntry> ports = list_serial_ports();
    // Done before the checks because a failed QCOMPARE returns at once, which would leave this
    // test's lister in place for later slots.
    set_port_lister({});
    // Also guards the lines below: with no entry the test returns here and ports[0] is not read.
    QCOMPARE(ports.size(), std::size_t(1));
    QCOMPARE(ports[0].device, device);
    QCOMPARE(ports[0].vid, std::optional<int>(0x303A));
    QCOMPARE(ports[0].pid, std::optional<int>(0x1001));
    QCOMPARE(ports[0].manufacturer, QStringLiteral("Espressif"));
    // The ids appear here as four hexadecimal digits without 0x. Only the start is compared, so
    // more text may follow.
    QVERIFY(ports[0].hwid.startsWith(QStringLiteral("USB VID:PID=303A:1001")));
}

void TestStartup::data_folders_data() {
    QTest::addColumn<bool>("xdg_set");
    QTest::addColumn<QString>("xdg_value");
    QTest::addColumn<QString>("expected_home");  // relative to the temporary folder
    QTest::newRow("unset") << false << "" << "home/.local/share";
    // Set but empty must behave as if unset; taken literally, it would give a path without a base
    // folder.
    QTest::newRow("empty") << true << "" << "home/.local/share";
    QTest::newRow("set") << true << "xdg" << "xdg";
}

void TestStartup::data_folders() {
    QFETCH(bool, xdg_set);
    QFETCH(QString, xdg_value);
    QFETCH(QString, expected_home);
    QTemporaryDir dir;
    test::ScopedEnv env({"HOME", "XDG_DATA_HOME"});
    // HOME points into the temporary folder, so the rows that fall back to home/.local/share leave
    // the user's real data alone.
    qputenv("HOME", dir.filePath("home").toUtf8());
    if (!xdg_set) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", xdg_value.isEmpty() ? QByteArray() : dir.filePath(xdg_value).toUtf8());

    // Comes after the environment is arranged, since the data folder is derived from HOME and
    // XDG_DATA_HOME.
    const AppPaths p = make_app_paths(QStringLiteral("/opt/reef"));
    const QString data = QDir(dir.filePath(expected_home)).filePath("Reefcanvas");
    QCOMPARE(p.data_dir, data);
    // The translations follow the directory passed in; the files the program writes follow the
    // data folder.
    QCOMPARE(p.translations_path, QStringLiteral("/opt/reef/translations.json"));
    QCOMPARE(p.autoload_slots_path, data + "/autoload_slots.json");
    QCOMPARE(p.last_path_file, data + "/last_path.txt");
    create_data_folders(p);
    create_data_folders(p);  // a second start finds everything present
    for (const char* sub : {"json-presets", "archive", "cache", "firmware_cache", "firmware_database"})
        QVERIFY2(QFileInfo(QDir(data).filePath(sub)).isDir(), sub);
}

void TestStartup::data_folder_blocked_by_a_file() {
    QTemporaryDir dir;
    test::ScopedEnv env({"XDG_DATA_HOME"});
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const AppPaths p = make_app_paths(QStringLiteral("/opt/reef"));
    // The data folder must exist before the blocking file can be written into it.
    QDir().mkpath(p.data_dir);
    // An ordinary file now has the name that the archive folder needs, so that folder cannot be
    // made. The start must then throw instead of going on without it.
    write(p.archive_dir, "in the way");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, create_data_folders(p));
}

void TestStartup::restart_command_rules_data() {
    QTest::addColumn<bool>("image_exists");
    QTest::addColumn<bool>("image_executable");
    QTest::addColumn<bool>("from_environment");
    QTest::addColumn<bool>("expect_image");
    QTest::newRow("image from the environment") << true << true << true << true;
    // Differs from the first row only in where the name came from: a runnable image is still not
    // started if only the .env file names it.
    QTest::newRow("image named only by .env") << true << true << false << false;
    QTest::newRow("image not executable") << true << false << true << false;
    QTest::newRow("image missing") << false << false << true << false;
}

void TestStartup::restart_command_rules() {
    QFETCH(bool, image_exists);
    QFETCH(bool, image_executable);
    QFETCH(bool, from_environment);
    QFETCH(bool, expect_image);
    QTemporaryDir dir;
    const QString image = dir.filePath("Reef.AppImage");
    if (image_exists) {
        write(image, "#!/bin/sh\n");
        // Permissions are set in both cases, so the result does not depend on what a new file gets
        // by default.
        QFile::setPermissions(image, image_executable ? (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                                                      : (QFile::ReadOwner | QFile::WriteOwner));
    }
    const QStringList args{"--one", "two words"};
    // The image path is passed in every row, even when nothing exists there; choosing the
    // executable instead is up to the function.
    const RestartCommand cmd = restart_command(image, from_environment, "/opt/reef/reefcanvas", args);
    QCOMPARE(cmd.program, expect_image ? image : QStringLiteral("/opt/reef/reefcanvas"));
    // "two words" must stay one argument, so the list is compared as a list, not as a joined
    // command line.
    QCOMPARE(cmd.arguments, args);
}

void TestStartup::controller_address_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");  // empty: refused
    QTest::newRow("ipv4") << "192.168.4.1" << "http://192.168.4.1/api/presets";
    // Blanks at the ends are dropped and the port is kept; a blank in the middle is refused in a
    // later row.
    QTest::newRow("ipv4 with port, blanks around") << "  127.0.0.5:8080 " << "http://127.0.0.5:8080/api/presets";
    QTest::newRow("host name") << "reef-controller.local" << "http://reef-controller.local/api/presets";
    QTest::newRow("empty") << "" << "";
    // The address may hold only host and port. A "/" or "?" accepted here would replace the
    // /api/presets path that the caller asks for.
    QTest::newRow("path smuggled in") << "192.168.4.1/evil?x=" << "";
    QTest::newRow("user info") << "user@192.168.4.1" << "";
    QTest::newRow("scheme") << "http://192.168.4.1" << "";
    // 300 is past 255. The text must not pass as a host name either, and the same goes for the row
    // with three octets.
    QTest::newRow("octet out of range") << "192.168.4.300" << "";
    QTest::newRow("three octets") << "192.168.4" << "";
    // The highest port is 65535, so 70000 is refused rather than wrapped or dropped.
    QTest::newRow("port out of range") << "192.168.4.1:70000" << "";
    QTest::newRow("blank inside") << "192.168. 4.1" << "";
    QTest::newRow("label with leading hyphen") << "-bad.local" << "";
}

void TestStartup::controller_address() {
    QFETCH(QString, text);
    QFETCH(QString, url);
    const std::optional<QUrl> built = controller_url(text, QStringLiteral("/api/presets"));
    if (url.isEmpty()) {
        // The message reads the URL only when there is one, so an empty result is not
        // dereferenced.
        QVERIFY2(!built, qPrintable(built ? built->toString() : QString()));
    } else {
        // Returns when there is no URL, which keeps the next line from reading an empty optional.
        QVERIFY(built);
        QCOMPARE(built->toString(), url);
    }
}

// Runs with a core application and no window system, so these tests need no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
