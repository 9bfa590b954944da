/*
 * Checks the shared helpers for number and JSON text, integer conversion, file names, guarded
 * reads and atomic writes, the choice of folder for program files, and console output. Many tests
 * are tables: a slot ending in _data fills the rows, and QtTest runs its namesake once for each
 * row. Several tests change state that belongs to the whole process, such as the list of fixed
 * file names, the program folders, the file size limit or the descriptor of standard output, and
 * later tests rely on it being put back. One test scans the program's sources instead of calling
 * them and needs the environment that ctest sets.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/stat.h>

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "fakes/scoped.h"
#include "common/files.h"
#include "common/json.h"
#include "common/numbers.h"

using rc::Json;

namespace {

// Runs `fn` on a thread of its own that gives up the power to pass over file permissions (what
// root, also a namespace's root, has): the permission bits then apply to it as to any user.
// Capabilities belong to a thread, so the rest of the process keeps them. False when they could
// not be given up.
template <typename F>
bool as_a_plain_user(F fn) {
    // Written on the thread and read after join(), so it needs no atomic.
    bool dropped = false;
    // fn runs on the new thread, so an exception leaving it would end the whole process; callers
    // pass results out through captured variables and check them afterwards.
    std::thread([&] {
        // Pid 0 means the calling thread.
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        // This version of the interface spreads the capability bits over several 32-bit words,
        // hence an array.
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
        // The present sets are fetched first, so that only the two bits below change and the rest
        // is handed back as it was.
        if (::syscall(SYS_capget, &head, caps) != 0) return;
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // The capability's number picks word and bit: CAP_DAC_READ_SEARCH is 2, so word 0, bit
            // 2. The bit leaves both sets because the kernel refuses an effective capability that
            // is not permitted, and without the permitted one it cannot be taken up again.
            caps[cap / 32].effective &= ~(1u << (cap % 32));
            caps[cap / 32].permitted &= ~(1u << (cap % 32));
        }
        // Giving capabilities up needs no privilege, so this also works for an ordinary user who
        // has none.
        if (::syscall(SYS_capset, &head, caps) != 0) return;
        // Set before fn runs: true tells that fn ran without the capabilities, not that it
        // succeeded.
        dropped = true;
        fn();
    }).join();
    return dropped;
}

}  // namespace

// Holds no state of its own; each test works in a temporary folder of its own or on plain values.
class TestCommon : public QObject {
    Q_OBJECT
private slots:
    // Every setting that names a place outside this machine points at loopback (or at nothing)
    // while the tests run, so no test reaches out, also without the network namespace.
    void tests_point_every_outside_address_at_loopback() {
        // This variable serves as the sign of ctest's environment. Without it every address found
        // would count as a failure, so the test is skipped instead.
        if (!qEnvironmentVariableIsSet("REEFCANVAS_LAN_FALLBACK_PREFIX"))
            QSKIP("run through ctest: its test environment points the outside world at loopback");
        // setting("NAME", QStringLiteral("default")) or setting("NAME", QString())
        static const QRegularExpression use(QStringLiteral(
            "setting\\(\"([A-Z0-9_]+)\",\\s*(?:QStringLiteral\\(\"([^\"]*)\"\\)|QString\\(\\))"));
        // Recognises an address by its default value: a URL, dotted numbers whose last part may be
        // missing, or a name ending in ".local".
        static const QRegularExpression address(QStringLiteral("://|^\\d+\\.\\d+\\.\\d+\\.\\d*$|\\.local$"));
        // Catches settings whose default is empty and so tells nothing, by the ending of their
        // name.
        static const QRegularExpression address_name(QStringLiteral("_(URL|ENDPOINT|HOST|IP|ADDRESS|PREFIX)$"));
        QStringList checked;
        QDirIterator it(QStringLiteral(REEFCANVAS_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (const QRegularExpressionMatch& m : use.globalMatch(text)) {
                const QString name = m.captured(1);
                // Either sign is enough. For the QString() form the second capture is empty, so
                // only the name can qualify it.
                if (!address.match(m.captured(2)).hasMatch() && !address_name.match(name).hasMatch()) continue;
                checked << name;
                // A setting is overridden by the variable of the same name with this prefix.
                const QByteArray var = "REEFCANVAS_" + name.toLatin1();
                QVERIFY2(qEnvironmentVariableIsSet(var.constData()), var + " is not set in the tests' environment");
                const QString value = qEnvironmentVariable(var.constData());
                // A URL gives its host through QUrl; anything else is cut at the first colon, so
                // "localhost:8080" becomes "localhost".
                QString host = value.contains(QStringLiteral("://")) ? QUrl(value).host() : value.section(QLatin1Char(':'), 0, 0);
                if (host.endsWith(QLatin1Char('.'))) host += QLatin1Char('1');  // a network prefix
                // An empty value counts as pointing nowhere and passes.
                QVERIFY2(value.isEmpty() || host == QStringLiteral("localhost") || host.startsWith(QStringLiteral("127.")),
                         qPrintable(var + "=" + value + " is not on loopback"));
            }
        }
        // Guards the scan itself: if the sources came to write their settings in another form, the
        // pattern would match nothing and the loop would pass without checking. Repeated uses of
        // one setting count each time.
        QVERIFY2(checked.size() >= 10, qPrintable(checked.join(' ')));
    }

    void number_text_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integral float") << 38.0 << "38.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // The sum is not exactly 0.3, and the text must carry enough digits to read back as the
        // same double.
        QTest::newRow("sum keeps round-trip digits") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("1e15 written out") << 1e15 << "1000000000000000.0";
        QTest::newRow("negative, 17 digits") << -1234567890123456.5 << "-1234567890123456.5";
        // The switch to exponent form lies exactly at 1e16: this value is still written out with
        // ".0", the next row is not.
        QTest::newRow("just under 1e16") << 9999999999999998.0 << "9999999999999998.0";
        QTest::newRow("1e16 in exponent form") << 1e16 << "1e+16";
        // The exponent has at least two digits, so "1e-05" and not "1e-5".
        QTest::newRow("small in exponent form") << 1e-5 << "1e-05";
    }
    void number_text() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(rc::num_text(value)), text);
    }
    void integers_print_without_point() {
        QCOMPARE(rc::num_text(37LL), std::string("37"));
        // A JSON number remembers whether it is an integer or a float, and the text keeps that: 7
        // stays "7", 7.0 stays "7.0".
        QCOMPARE(rc::num_text(Json(7)), std::string("7"));
        QCOMPARE(rc::num_text(Json(7.0)), std::string("7.0"));
    }
    void rounding_and_floor_division() {
        // A tie goes to the even neighbour, so 2.5 goes down to 2 while 7.5 goes up to 8; rounding
        // away from zero would give 3.
        QCOMPARE(rc::round_half_even(2.5), 2.0);
        QCOMPARE(rc::round_half_even(7.5), 8.0);
        QCOMPARE(rc::round_half_even(-2.5), -2.0);
        // Plain C++ division would give 0 with remainder -30. Rounding down gives -1, and since -1
        // * 60 + 30 = -30 the remainder is 30, never negative for a positive divisor.
        QCOMPARE(rc::floor_div(-30, 60), -1LL);
        QCOMPARE(rc::floor_mod(-30, 60), 30LL);
        QCOMPARE(rc::floor_div(75, 60), 1LL);
    }
    void integer_conversion_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("value");
        // Numbers lose their fraction towards zero, while text must be a whole integer: 55.7 is
        // accepted, the text "12.5" further down is not.
        QTest::newRow("fraction truncates") << "55.7" << true << 55LL;
        QTest::newRow("negative fraction toward zero") << "-0.9" << true << 0LL;
        QTest::newRow("integer text") << "\"42\"" << true << 42LL;
        QTest::newRow("text with blanks") << "\" -7 \"" << true << -7LL;
        QTest::newRow("fraction text fails") << "\"12.5\"" << false << 0LL;
        QTest::newRow("null fails") << "null" << false << 0LL;
        QTest::newRow("empty text fails") << "\"\"" << false << 0LL;
        // Converting such a double directly would be undefined in C++, so it is held at a limit
        // just below the largest 64-bit value.
        QTest::newRow("huge float clamps") << "1e300" << true << 9200000000000000000LL;
        QTest::newRow("bool") << "true" << true << 1LL;
    }
    void integer_conversion() {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(qlonglong, value);
        auto r = rc::to_int(Json::parse(json.toStdString()));
        QCOMPARE(r.has_value(), ok);
        // The value in a failing row is only a filler and is not compared.
        if (ok) QCOMPARE(static_cast<qlonglong>(*r), value);
    }
    void truth_of_stored_values_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("truth");
        // Zero, null and empty values are false. Content decides for the others, not meaning: the
        // text "0" is not empty and [0] has an element, so both are true.
        for (auto [j, t] : std::initializer_list<std::pair<const char*, bool>>{
                 {"false", false}, {"null", false}, {"0", false}, {"0.0", false}, {"\"\"", false},
                 {"[]", false}, {"{}", false}, {"true", true}, {"\"0\"", true}, {"[0]", true}, {"-1", true}})
            QTest::newRow(j) << QString(j) << t;
    }
    void truth_of_stored_values() {
        QFETCH(QString, json);
        QFETCH(bool, truth);
        QCOMPARE(rc::truthy(Json::parse(json.toStdString())), truth);
    }
    void compact_and_pretty_json() {
        Json doc = Json::parse(R"({"b": [1, 2.0, {"x": null}], "a": "Gr\u00fcn", "e": [], "o": {}})");
        // By default the letter is escaped again, which keeps the output ASCII. The key "b" stays
        // before "a": members keep the order they were read in and are not sorted.
        QCOMPARE(rc::compact_json(doc), std::string(R"({"b": [1, 2.0, {"x": null}], "a": "Gr\u00fcn", "e": [], "o": {}})"));
        // With false the letter comes out as its two UTF-8 bytes.
        QCOMPARE(rc::compact_json(doc, false), std::string("{\"b\": [1, 2.0, {\"x\": null}], \"a\": \"Gr\xc3\xbcn\", \"e\": [], \"o\": {}}"));
        // Four spaces per level, one element per line, but an empty list stays "[]".
        QCOMPARE(rc::pretty_json(Json::parse(R"({"a": [1], "e": []})")), std::string("{\n    \"a\": [\n        1\n    ],\n    \"e\": []\n}"));
    }
    void file_names_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stem");
        QTest::newRow("plain") << "/x/y/Reef.json" << "Reef";
        // Only the last extension is taken off.
        QTest::newRow("two dots") << "a.b.json" << "a.b";
        // A dot at the start belongs to the name; cutting there would leave an empty stem.
        QTest::newRow("leading dot only") << "/p/.json" << ".json";
        // A backslash separates folders too, although Linux allows it within a name.
        QTest::newRow("backslash") << "C:\\p\\Reef.json" << "Reef";
        QTest::newRow("no extension") << "/p/Reef" << "Reef";
    }
    void file_names() {
        QFETCH(QString, path);
        QFETCH(QString, stem);
        QCOMPARE(rc::file_stem(path), stem);
    }
    void safe_components() {
        // Both kinds of separator are replaced, so the result cannot lead into another folder.
        QCOMPARE(rc::name_component("a/b\\c"), QString("a_b_c"));
        QVERIFY(rc::is_safe_component("Reef Peak"));
        // These would name no file, the folder itself or its parent, reach into another folder, or
        // break a line wherever the name is printed.
        for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\nb"}) QVERIFY2(!rc::is_safe_component(bad), bad);
    }
    void atomic_write_replaces_whole_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.json");
        QVERIFY(rc::write_file_atomic(path, std::string("old")));
        QVERIFY(rc::write_file_atomic(path, std::string("new content")));
        QByteArray bytes;
        QVERIFY(rc::read_file(path, &bytes));
        QCOMPARE(bytes, QByteArray("new content"));
        QString error;
        // A missing folder is not created; the write fails and gives a reason.
        QVERIFY(!rc::write_file_atomic(dir.filePath("missing/f.json"), std::string("x"), &error));
        QVERIFY(!error.isEmpty());
        // A write cut short (the file size limit stands in for a full disk) leaves the old file
        // whole and no stray file beside it.
        bool written = true;
        {
            // The limit of 4 is far below the 22 characters of the new text, so the write fails
            // part way. The block ends the limit before the checks, which may themselves need to
            // write.
            rc::test::FileSizeLimit full(4);
            written = rc::write_file_atomic(path, std::string("a longer third content"), &error);
        }
        QVERIFY(!written);
        QVERIFY(rc::read_file(path, &bytes));
        QCOMPARE(bytes, QByteArray("new content"));
        // Hidden files are listed as well, so a leftover temporary file with a leading dot would
        // be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.json"});
    }

    // Only whole regular files within the size cap are read; nothing at the path may block.
    void reading_refuses_odd_files_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readable");
        QTest::newRow("regular") << "regular" << true;
        QTest::newRow("empty") << "empty" << true;
        QTest::newRow("exactly the cap") << "cap" << true;
        // Files under /proc report size 0, so the reported size cannot tell how much there is to
        // read.
        QTest::newRow("size 0 but has content (/proc)") << "proc" << true;
        QTest::newRow("folder") << "folder" << false;
        // Opening a FIFO for reading normally blocks until someone writes to it, so a careless
        // read would hang the test here.
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("over the cap") << "large" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void reading_refuses_odd_files() {
        QFETCH(QString, kind);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = kind == "proc" ? QStringLiteral("/proc/self/comm") : dir.filePath("x.json");
        if (kind == "regular") QVERIFY(rc::write_file_atomic(path, std::string("[1]")));
        if (kind == "empty") QVERIFY(rc::write_file_atomic(path, std::string()));
        // The read below is capped at 100 bytes: 100 must pass and 101, the "large" kind, must
        // not.
        if (kind == "cap") QVERIFY(rc::write_file_atomic(path, std::string(100, ' ')));
        if (kind == "large") QVERIFY(rc::write_file_atomic(path, std::string(101, ' ')));
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A refused read has to leave the caller's buffer alone, and this text shows whether it
        // did.
        QByteArray bytes = "untouched";
        QString error;
        QCOMPARE(rc::read_file(path, &bytes, &error, 100), readable);
        if (!readable) {
            QVERIFY(!error.isEmpty());
            QCOMPARE(bytes, QByteArray("untouched"));
        }
        if (kind == "regular") QCOMPARE(bytes, QByteArray("[1]"));
        if (kind == "cap") QCOMPARE(bytes, QByteArray(100, ' '));
        // The thread's name ends with a line break, so a whole read has at least one character
        // before it.
        if (kind == "proc") QVERIFY2(bytes.size() > 1 && bytes.endsWith('\n'), bytes.constData());
    }

    // The data folder's files of a fixed name are read and written only as regular files of their
    // own: a link there (to a file, to nothing) or a folder is refused with what it is, and neither
    // the file a link names nor the name of a dangling one is read or written. Any other name
    // still follows a link.
    void fixed_name_files_follow_no_link_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("problem");  // "": read and written as usual
        QTest::newRow("regular file") << "regular" << true << "";
        QTest::newRow("nothing there (write)") << "missing" << true << "";
        QTest::newRow("link to a file") << "link" << true << "a symbolic link, not a regular file";
        QTest::newRow("link to nothing") << "dangling" << true << "a symbolic link, not a regular file";
        QTest::newRow("folder") << "folder" << true << "a folder, not a regular file";
        // A hard link looks like a regular file, so it takes a check of its own; writing through
        // it could change the file known under the other name.
        QTest::newRow("hard link to a file") << "hard" << true << "a hard link: the same file has another name elsewhere";
        QTest::newRow("link to a file, another name") << "link" << false << "";
    }
    void fixed_name_files_follow_no_link() {
        QFETCH(QString, kind);
        QFETCH(bool, fixed);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("autoload_slots.json");
        const QString target = dir.filePath("elsewhere.json");
        // Content unlike anything else in this test, so a read or write that went through the link
        // shows up.
        QVERIFY(rc::write_file_atomic(target, std::string("{\"elsewhere\": 1}")));
        if (kind == "regular") QVERIFY(rc::write_file_atomic(path, std::string("{\"here\": 1}")));
        if (kind == "link") QVERIFY(QFile::link(target, path));
        if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("nowhere.json"), path));
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        if (kind == "hard")
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        // The list holds a second path, so the lookup has to find an entry that is not the first.
        // With fixed false the list is empty and the same link is an ordinary file name.
        rc::set_fixed_name_files(fixed ? QStringList{dir.filePath("last_path.txt"), path} : QStringList{});
        // Empties the list on every way out, since a failing check returns early and the entries
        // would otherwise stay registered for later tests.
        struct Clear {
            ~Clear() { rc::set_fixed_name_files({}); }
        } clear;
        QCOMPARE(rc::is_fixed_name_file(path), fixed);
        if (fixed) QCOMPARE(rc::fixed_name_file_problem(path), problem);

        QByteArray bytes = "untouched";
        QString error;
        const bool read = rc::read_file(path, &bytes, &error);
        // A missing file cannot be read but is no problem of kind, which is why its row expects an
        // empty text while the write below succeeds.
        if (kind == "missing") QVERIFY(!read);
        else if (problem.isEmpty()) QVERIFY2(read, qPrintable(error));
        else QCOMPARE(error, problem);

        QString write_error;
        QCOMPARE(rc::write_file_atomic(path, std::string("{\"new\": 1}"), &write_error), problem.isEmpty());
        if (!problem.isEmpty()) QCOMPARE(write_error, problem);
        // Read under its own name after the write, to see whether the write reached it.
        QFile elsewhere(target);
        QVERIFY(elsewhere.open(QIODevice::ReadOnly));
        // Only the link of another name is followed, as before.
        QCOMPARE(elsewhere.readAll(), QByteArray(kind == "link" && !fixed ? "{\"new\": 1}" : "{\"elsewhere\": 1}"));
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFileInfo::exists(dir.filePath("nowhere.json")));
    }

    // What is read is held in a buffer of its own size, not of the size cap.
    void reading_holds_no_more_than_the_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath("small.json");
        QVERIFY(rc::write_file_atomic(path, std::string("{\"a\": 1}")));
        QByteArray bytes;
        QVERIFY(rc::read_file(path, &bytes));
        QCOMPARE(bytes, QByteArray("{\"a\": 1}"));
        // The file has 8 bytes. The bound allows for rounding up by the allocator but not for a
        // buffer sized by the cap.
        QVERIFY2(bytes.capacity() < 4096, qPrintable(QString::number(bytes.capacity())));
    }

    // A file the program keeps in its own folder goes to the data folder for an installed program
    // or when the folder cannot be written; elsewhere it stays where it was meant to go. (Looked
    // at as a user without root's power over permissions, which the tests often run with.)
    void program_folder_files_data() {
        QTest::addColumn<QString>("folder");  // "program", "other" or "read-only"
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("with_data_dir");
        QTest::addColumn<bool>("to_data");
        QTest::newRow("build tree: beside the program") << "program" << false << true << false;
        QTest::newRow("installed: the program's folder") << "program" << true << true << true;
        // Only files meant for the program's own folders are moved when it is installed; a
        // writable folder elsewhere is respected.
        QTest::newRow("installed: a folder of the keeper's") << "other" << true << true << false;
        QTest::newRow("a folder that cannot be written") << "read-only" << false << true << true;
        // Without a data folder there is nowhere to move the file, so the path stays as meant,
        // even for an installed program.
        QTest::newRow("no data folder named") << "program" << true << false << false;
    }
    void program_folder_files() {
        QFETCH(QString, folder);
        QFETCH(bool, installed);
        QFETCH(bool, with_data_dir);
        QFETCH(bool, to_data);
        QTemporaryDir dir;
        for (const char* d : {"share", "other", "read-only", "data"}) QVERIFY(QDir(dir.path()).mkpath(d));
        // The owner may list and enter the folder but not create anything in it.
        QVERIFY(QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::ExeOwner));
        const QString share = dir.filePath("share");
        // program_folders() gives access to the settings of the whole process, so a copy is kept
        // to put back after the call.
        const rc::ProgramFolders saved = rc::program_folders();
        rc::program_folders() = {{dir.filePath("bin"), share}, with_data_dir ? dir.filePath("data") : QString(), installed};
        const QString meant = QDir(folder == "program" ? share : dir.filePath(folder)).filePath("hardware_analysis.json");
        QString target;
        // With root's capabilities the read-only folder would count as writable and its row would
        // fail, so the question is asked from a thread without them.
        QVERIFY(as_a_plain_user([&] { target = rc::program_file_target(meant); }));
        rc::program_folders() = saved;
        QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The file keeps its name when it moves; only the folder changes.
        QCOMPARE(target, to_data ? QDir(dir.filePath("data")).filePath("hardware_analysis.json") : meant);
    }

    // Nesting deeper than 200 levels is refused without walking it recursively.
    void json_nesting_limit_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200 levels") << 200 << true;
        QTest::newRow("201 levels") << 201 << false;
        QTest::newRow("fifty thousand lists") << 50000 << false;
    }
    void json_nesting_limit() {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        // The object in the middle is a level of its own, so depth 200 is 199 brackets around it.
        std::string text = std::string(static_cast<size_t>(depth) - 1, '[') + "{\"a\": 1}" +
                           std::string(static_cast<size_t>(depth) - 1, ']');
        bool threw = false;
        try {
            const Json value = rc::parse_json(text);
            QVERIFY(value.is_array() || value.is_object());
        } catch (const Json::exception&) {
            threw = true;
        }
        QCOMPARE(!threw, accepted);
        // Broken text is reported as a parse error, so callers can tell it from a failure of
        // another kind.
        QVERIFY_THROWS_EXCEPTION(Json::parse_error, rc::parse_json(std::string("[1, ")));
    }
    void console_lines_from_threads_stay_whole() {
        // Standard output goes to a file while several threads write lines at once.
        QTemporaryDir dir;
        const QByteArray path = dir.filePath("console.txt").toLocal8Bit();
        // Output buffered so far belongs to the real standard output and must leave before the
        // switch.
        std::fflush(stdout);
        // A second descriptor for the real output, used to restore it afterwards.
        const int saved = ::dup(::fileno(stdout));
        QVERIFY(saved >= 0);
        const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(file >= 0);
        QVERIFY(::dup2(file, ::fileno(stdout)) >= 0);
        ::close(file);
        constexpr int threads = 8;
        constexpr int lines = 400;
        // Long lines make a torn one more likely to show: a piece of another worker's line would
        // break the padding or the number of words.
        const std::string padding(120, '.');
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop goes on changing it; padding may be a reference since
            // the workers are joined before it goes away.
            workers.emplace_back([t, &padding] {
                for (int i = 0; i < lines; ++i)
                    rc::console_line("worker " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
            });
        }
        // All workers must be done before the descriptor is restored, or their last lines would
        // miss the file.
        for (auto& w : workers) w.join();
        std::fflush(stdout);
        ::dup2(saved, ::fileno(stdout));
        ::close(saved);

        QByteArray bytes;
        QVERIFY(rc::read_file(QString::fromLocal8Bit(path), &bytes));
        const QList<QByteArray> got = bytes.split('\n');
        // 8 workers with 400 lines each give 3200 lines and so 3201 pieces.
        QCOMPARE(got.size(), threads * lines + 1);  // the last element follows the final line break
        QVERIFY(got.last().isEmpty());
        // The number expected next from each worker. Workers may interleave freely, but the lines
        // of one worker have to keep their order.
        std::vector<int> next(threads, 0);
        for (qsizetype k = 0; k + 1 < got.size(); ++k) {
            const QList<QByteArray> parts = got[k].split(' ');
            QVERIFY2(parts.size() == 5 && parts[0] == "worker" && parts[2] == "line" &&
                         parts[4] == QByteArray::fromStdString(padding),
                     got[k].constData());
            const int t = parts[1].toInt();
            QVERIFY(t >= 0 && t < threads);
            // Counting up with each line finds lost, doubled and swapped ones. Together with the
            // total above, every worker must have delivered all its lines.
            QCOMPARE(parts[3].toInt(), next[static_cast<size_t>(t)]++);
        }
    }
};

// Nothing here draws, so this main creates only a QCoreApplication and the tests need no display.
QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
