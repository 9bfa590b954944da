// Widget-free rules of the slot operations: names, the SAVE link, the backup name and the
// load browser's listing.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/files.h"
#include "model/slot_files.h"

using namespace rc;
using namespace rc::slot_files;

// A file system without unnamed temporary files: the atomic write then names its temporary file
// beside the target, as a write cut off leaves it there.
static bool g_no_unnamed_files = false;

// Checks the file rules of the slots by calling the functions directly on strings and temporary
// folders, without a window. Most tests are tables: a _data slot fills the rows and the slot of
// the same name runs once for each. The open and open64 defined here take the place of the C
// library's for the whole test program and pass through open_file, which asks the kernel itself.
// That lets the leftovers test refuse unnamed temporary files, through a process-wide flag that
// has to be on only around the one open it is meant for.
static int open_file(const char* path, int flags, va_list args) {
    // O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, so the whole mask
    // is compared; testing for any common bit would also catch plain directory opens.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // Callers pass a mode only when a file may be created. Reading the argument in other cases
    // would be undefined, so it is 0 then.
    const mode_t mode = (flags & O_CREAT) || unnamed ? mode_t(va_arg(args, int)) : 0;
    if (unnamed && g_no_unnamed_files) {
        // The error Linux gives where a file system does not support O_TMPFILE; Qt answers it by
        // falling back to a named temporary file.
        errno = EOPNOTSUPP;
        return -1;
    }
    // Goes straight to the kernel, because calling open() here would come back to this function
    // without end. AT_FDCWD keeps relative paths relative to the current directory, and syscall()
    // sets errno and returns -1 on failure, as open() does.
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// C linkage gives the function the plain symbol name, so calls from shared libraries such as Qt
// are resolved to it too.
extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_file(path, flags, args);
    va_end(args);
    return fd;
}

// The same call under its large-file name. Code built for 64-bit file offsets may use this symbol
// instead, so both have to be covered for the flag to work.
extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_file(path, flags, args);
    va_end(args);
    return fd;
}

namespace {

// Creates the parent folders first, so a path such as outside/kept.json works in an empty folder.
// The bytes are on disk on return, since the QFile closes as it goes out of scope.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TestSlotFiles : public QObject {
    Q_OBJECT
private slots:
    void typed_names_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        // Blanks around the text do not hide the extension, and its letter case does not matter.
        QTest::newRow("spaces and upper-case extension") << "  Reef Peak.JSON  " << true << "Reef Peak";
        QTest::newRow("only one extension cut") << "Reef.json.json" << true << "Reef.json";
        // Accepted although nothing remains, while blanks alone are refused: what counts is
        // whether anything was typed, not whether a name is left after the cut.
        QTest::newRow("extension alone leaves an empty name") << ".json" << true << "";
        QTest::newRow("blanks only") << " \t  " << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("plain") << "Malawi-Peak-v3" << true << "Malawi-Peak-v3";
    }
    void typed_names() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        auto got = typed_profile_name(typed.toStdString());
        QCOMPARE(got.has_value(), accepted);
        // A refused name has no value to read, so the name is compared only for accepted rows.
        if (accepted) QCOMPARE(QString::fromStdString(*got), name);
    }

    void save_as_targets_stay_in_presets_folder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");  // relative to the presets folder; empty: refused
        QTest::newRow("plain") << "Reef Peak" << "Reef Peak.json";
        // The counterpart of typing just ".json": an empty name is a valid target and gives a file
        // called ".json".
        QTest::newRow("empty name") << "" << ".json";
        QTest::newRow("sub-folder") << "sub/Reef" << "sub/Reef.json";
        QTest::newRow("absolute") << "/tmp/evil" << "";
        QTest::newRow("climbs out") << "../evil" << "";
        // Goes into a, back out of it and then out of the presets folder, so looking only at the
        // start of the name would not catch it.
        QTest::newRow("climbs out deeper") << "a/../../evil" << "";
        QTest::newRow("backslash root") << "\\evil" << "";
        // Drive letters and leading backslashes are refused on every platform, although on Linux
        // they would be ordinary characters.
        QTest::newRow("drive letter") << "C:evil" << "";
    }
    void save_as_targets_stay_in_presets_folder() {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QTemporaryDir tmp;
        const QString presets = tmp.filePath("json-presets");
        QDir().mkpath(presets);
        QString reason;
        auto got = save_as_target(presets, name.toStdString(), &reason);
        if (target.isEmpty()) {
            QVERIFY(!got.has_value());
            // A refusal has to come with a reason text as well as an empty result.
            QVERIFY(!reason.isEmpty());
        } else {
            QVERIFY(got.has_value());
            QCOMPARE(*got, QDir(presets).filePath(target));
        }
    }

    void save_file_and_autosave_names_data() {
        QTest::addColumn<QString>("mode_name");
        QTest::addColumn<QString>("save_name");
        QTest::addColumn<QString>("autosave_name");
        QTest::newRow("plain") << "Modus 1" << "Modus 1.json" << "autosave_slot_Modus 1.json";
        // Each slash or backslash becomes one underscore, so a mode name cannot name a sub-folder.
        QTest::newRow("separators") << "a/b\\c" << "a_b_c.json" << "autosave_slot_a_b_c.json";
        // The two names differ here: SAVE keeps the surrounding blanks, the autosave name drops
        // them.
        QTest::newRow("surrounding blanks") << " Reef A " << " Reef A .json" << "autosave_slot_Reef A.json";
        QTest::newRow("empty") << "" << ".json" << "autosave_slot_.json";
        // The dots stay, but without the separator they are just part of a file name.
        QTest::newRow("climbing name") << "../x" << ".._x.json" << "autosave_slot_.._x.json";
    }
    void save_file_and_autosave_names() {
        QFETCH(QString, mode_name);
        QFETCH(QString, save_name);
        QFETCH(QString, autosave_name);
        QCOMPARE(save_file_name(mode_name.toStdString()), save_name);
        QCOMPARE(autosave_file_name(mode_name.toStdString()), autosave_name);
    }

    // An autosave cut off by a kill leaves the atomic write's temporary file; a later start removes
    // it once nothing has changed it for a while. A fresh one (a write going on), the autosave
    // itself, other names and what is no regular file stay.
    void autosave_leftovers_data() {
        QTest::addColumn<QString>("name");  // "" : the name a real write cut off got
        QTest::addColumn<QString>("kind");  // file, link, folder
        QTest::addColumn<int>("age_s");
        QTest::addColumn<bool>("removed");
        // The ages 5, 61 and 120 seconds put the limit somewhere between 5 and 61 seconds without
        // fixing it exactly.
        QTest::newRow("a write cut off") << "" << "file" << 120 << true;
        QTest::newRow("a write cut off, fresh: it may be going on") << "" << "file" << 5 << false;
        QTest::newRow("a name with blanks and dots") << "autosave_slot_Reef 2.v1.json.qWeRtY" << "file" << 61 << true;
        QTest::newRow("the autosave itself") << "autosave_slot_Reef.json" << "file" << 120 << false;
        // The temporary name is the autosave name plus a dot and exactly six letters, so neither
        // digits nor a seventh letter match.
        QTest::newRow("digits: not the write's name") << "autosave_slot_Reef.json.a1b2c3" << "file" << 120 << false;
        QTest::newRow("seven letters") << "autosave_slot_Reef.json.abcdefg" << "file" << 120 << false;
        QTest::newRow("another file's temporary name") << "profile.json.abcdef" << "file" << 120 << false;
        QTest::newRow("a link named like one") << "autosave_slot_Reef.json.abcdef" << "link" << 120 << false;
        QTest::newRow("a folder named like one") << "autosave_slot_Reef.json.abcdef" << "folder" << 120 << false;
    }
    void autosave_leftovers() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, age_s);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside/kept.json");
        put(outside, "kept");
        if (name.isEmpty()) {
            // A real autosave write, never committed or cancelled: as a killed program leaves it.
            auto* cut = new QSaveFile(dir.filePath(autosave_file_name("Reef")));
            // On only for this open, so that QSaveFile has to create a named file in the folder;
            // every other open in the program behaves normally.
            g_no_unnamed_files = true;
            const bool opened = cut->open(QIODevice::WriteOnly);
            g_no_unnamed_files = false;
            QVERIFY(opened);
            // The flush moves the text out of Qt's buffer, so the leftover holds half-written JSON
            // as after a kill.
            QVERIFY(cut->write("[{\"time\": ") > 0 && cut->flush());
            const QStringList left = QDir(dir.path()).entryList({"autosave_slot_*"}, QDir::Files | QDir::Hidden);
            // Just the temporary file may exist: the target name appears only on commit, which
            // never comes. The random name found here becomes the expected one.
            QCOMPARE(left.size(), 1);
            name = left.front();
            ::close(cut->handle());  // the object is left as the killed program left it
        } else if (kind == "file") {
            put(dir.filePath(name), "[");
        } else if (kind == "link") {
            // The link points to a real file outside, whose size is checked at the end to show
            // that it was not touched through the link.
            QVERIFY(QFile::link(outside, dir.filePath(name)));
        } else {
            QVERIFY(QDir().mkpath(dir.filePath(name)));
        }
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const struct timespec times[2] = {{std::time(nullptr) - age_s, 0}, {std::time(nullptr) - age_s, 0}};
        // Without AT_SYMLINK_NOFOLLOW the target would be aged and the link itself would stay
        // fresh, so the link row could pass because of its age instead of its kind.
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        const QStringList gone = remove_autosave_leftovers(dir.path());
        // The result lists bare file names, not paths, and is empty when nothing was removed.
        QCOMPARE(gone, removed ? QStringList{name} : QStringList{});
        // exists() follows links, so isSymLink() is asked too; a link counts as still there even
        // if its target is gone.
        QCOMPARE(QFileInfo::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isSymLink(), !removed);
        QCOMPARE(QFileInfo(outside).size(), qint64(4));
    }

    void backup_safe_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("blanks inside and in front") << " Reef Day-2_x" << "_Reef_Day-2_x";
        // The "!" goes first and the blanks it leaves at the end are cut before blanks turn into
        // underscores; in another order the result would be "Reef__".
        QTest::newRow("trailing blanks before a removed character") << "Reef  !" << "Reef";
        // With no character left, a fixed name steps in, so the result is not empty.
        QTest::newRow("nothing kept") << "!!/..\\" << "custom_preset";
        QTest::newRow("path separators removed") << "../../etc/passwd" << "etcpasswd";
        QTest::newRow("letters of any script") << "Grünlicht Ωμέγα" << "Grünlicht_Ωμέγα";
        QTest::newRow("arabic-indic digits") << "Tag ٣" << "Tag_٣";
    }
    void backup_safe_names() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        const std::string got = backup_safe_name(name.toStdString());
        QCOMPARE(QString::fromStdString(got), safe);
        // Each result, the fixed name included, also has to pass as a single path component.
        QVERIFY(is_safe_component(QString::fromStdString(got)));
    }

    void load_display_names_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("display");
        QTest::newRow("backup prefix") << "/x/backup_Evening.json" << "Evening";
        // The marker is cut wherever it stands in the name, not only in front: "day_backup_2"
        // becomes "day_2".
        QTest::newRow("backup inside") << "/x/day_backup_2.json" << "day_2";
        // Nothing stands before this dot, so it starts a hidden name and is not cut as an
        // extension.
        QTest::newRow("hidden") << "/x/.json" << ".json";
        QTest::newRow("two dots") << "/x/a.b.json" << "a.b";
    }
    void load_display_names() {
        QFETCH(QString, path);
        QFETCH(QString, display);
        QCOMPARE(QString::fromStdString(load_display_name(path)), display);
    }

    // SAVE finds its document only through last_path.txt and only when the names match exactly.
    void linked_path_decisions_data() {
        QTest::addColumn<QByteArray>("last_path_text");  // "%DOC%" stands for the document's path
        QTest::addColumn<QByteArray>("document");        // empty: no document on disk
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("console");  // the decision line printed; "": none
        // The start of the console line, compared letter for letter; the name found and the name
        // wanted follow it.
        const QString other = QStringLiteral("⚠️ LAST PATH GEHÖRT ZU ANDEREM PROFIL: ");
        QTest::newRow("same name") << QByteArray("%DOC%") << QByteArray(R"({"profile_name": "Reef"})") << true << "";
        QTest::newRow("line break and spaces around the path")
            << QByteArray("  %DOC%\n") << QByteArray(R"({"profile_name": "Reef"})") << true << "";
        QTest::newRow("other letter case") << QByteArray("%DOC%") << QByteArray(R"({"profile_name": "reef"})") << false
                                           << other + "reef != Reef";
        // A missing name is printed as None and a number as its digits, so the line is well formed
        // even when the name is no string.
        QTest::newRow("no profile_name") << QByteArray("%DOC%") << QByteArray(R"({"x": 1})") << false
                                         << other + "None != Reef";
        QTest::newRow("number as profile_name") << QByteArray("%DOC%") << QByteArray(R"({"profile_name": 5})") << false
                                                << other + "5 != Reef";
        // Without a readable object there is no name to compare, so the link fails and no decision
        // line is printed.
        QTest::newRow("not an object") << QByteArray("%DOC%") << QByteArray(R"(["Reef"])") << false << "";
        QTest::newRow("invalid json") << QByteArray("%DOC%") << QByteArray("{") << false << "";
        QTest::newRow("document gone") << QByteArray("%DOC%") << QByteArray() << false << "";
        QTest::newRow("empty last path") << QByteArray("   ") << QByteArray(R"({"profile_name": "Reef"})") << false << "";
    }
    void linked_path_decisions() {
        QFETCH(QByteArray, last_path_text);
        QFETCH(QByteArray, document);
        QFETCH(bool, linked);
        QTemporaryDir tmp;
        const QString doc = tmp.filePath("A.json");
        if (!document.isEmpty()) put(doc, document);
        const QString last = tmp.filePath("last_path.txt");
        put(last, QByteArray(last_path_text).replace("%DOC%", doc.toUtf8()));
        QFETCH(QString, console);
        // Standard output goes to a file while the decision is made.
        const QByteArray out_path = tmp.filePath("console.txt").toLocal8Bit();
        // Empties the buffer first, or text printed earlier would end up in the capture file. The
        // redirection works on the descriptor, so it catches output whichever way it is written to
        // standard output.
        std::fflush(stdout);
        const int saved = ::dup(::fileno(stdout));
        const int file = ::open(out_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, ::fileno(stdout));
        ::close(file);
        // Nothing is verified until standard output is back: a failing check would return early,
        // leave it redirected and write its message into the file.
        auto got = linked_path(last, "Reef");
        std::fflush(stdout);
        ::dup2(saved, ::fileno(stdout));
        ::close(saved);
        QFile printed(QString::fromLocal8Bit(out_path));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(printed.readAll());
        // Other output is allowed here; only the decision line must be absent.
        if (console.isEmpty()) QVERIFY2(!lines.contains("LAST PATH"), qPrintable(lines));
        else QVERIFY2(lines.split('\n').contains(console), qPrintable(lines));
        QCOMPARE(got.has_value(), linked);
        if (linked) QCOMPARE(*got, doc);
        // A missing last_path.txt means no link, just like an empty one.
        QVERIFY(!linked_path(tmp.filePath("missing.txt"), "Reef").has_value());
    }

    void browser_listing_order() {
        QTemporaryDir tmp;
        // Covers hidden files, both letter cases of the extension, a foreign extension and names
        // with numbers in a single listing.
        for (const char* f : {"b.json", "A.json", ".hidden.json", "REEF.JSON", "plan.txt", "10.json", "9.json"})
            put(tmp.filePath(f), "{}");
        QDir(tmp.path()).mkdir("Sub");
        QDir(tmp.path()).mkdir(".git");
        QDir(tmp.path()).mkdir("alpha");
        QDir(tmp.path()).mkdir("dir.json");  // a folder never counts as a file
        const FolderListing l = list_browser_folder(tmp.path());
        // Upper case sorts before lower case, so "Sub" comes before "alpha". The hidden folder
        // .git is left out, although the hidden file below is listed.
        QCOMPARE(l.folders, (std::vector<QString>{"Sub", "alpha", "dir.json"}));
        // Plain character order, not numeric: "10.json" comes before "9.json" because "1" sorts
        // before "9".
        QCOMPARE(l.files, (std::vector<QString>{".hidden.json", "10.json", "9.json", "A.json", "REEF.JSON", "b.json"}));
        // A folder that does not exist gives two empty lists instead of an error.
        const FolderListing none = list_browser_folder(tmp.filePath("nope"));
        QVERIFY(none.folders.empty() && none.files.empty());
    }

    void browser_parents_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("parent");  // empty: no parent button
        QTest::newRow("root") << "/" << "";
        QTest::newRow("under root") << "/home" << "/";
        QTest::newRow("deeper") << "/home/user/presets" << "/home/user";
        // The closing slash is ignored; otherwise the parent would be /home/user, the same folder
        // again.
        QTest::newRow("trailing separator") << "/home/user/" << "/home";
    }
    void browser_parents() {
        QFETCH(QString, dir);
        QFETCH(QString, parent);
        auto got = browser_parent(dir);
        QCOMPARE(got.has_value(), !parent.isEmpty());
        if (got) QCOMPARE(*got, parent);
    }

    void default_day_and_deep_copy() {
        auto steps = default_day_steps();
        QCOMPARE(steps.size(), size_t(3));
        // Minutes of the day: 720 is 12:00 and 1320 is 22:00.
        QCOMPARE(steps[1]->time_min, 720);
        QCOMPARE(steps[1]->brightness, (std::vector<int>{50, 50, 50, 50, 50}));
        QCOMPARE(steps[2]->time_min, 1320);
        // The steps are held through pointers, so copying just the vector would share them.
        // Changing the copy and reading the original shows that each step was duplicated,
        // including its brightness list.
        auto copy = copy_steps(steps);
        copy[1]->brightness[0] = 99;
        copy[1]->time_min = 5;
        QCOMPARE(steps[1]->brightness[0], 50);
        QCOMPARE(steps[1]->time_min, 720);
    }

    // The variables are set and unset between calls in one process, so the functions have to read
    // them anew each time and not keep an earlier result. Both are unset at the end.
    void folder_settings() {
        qputenv("REEFCANVAS_PRESET_BACKUP_DIR", "rel/backups");
        // A relative setting is taken from the home folder, not from the current directory.
        QCOMPARE(preset_backup_dir(), QDir::home().filePath("rel/backups"));
        qputenv("REEFCANVAS_PRESET_BACKUP_DIR", "/abs/backups/");
        // The closing slash is cut, so the folder compares equal to paths written without one.
        QCOMPARE(preset_backup_dir(), QStringLiteral("/abs/backups"));
        qunsetenv("REEFCANVAS_PRESET_BACKUP_DIR");
        QVERIFY(QDir::isAbsolutePath(preset_backup_dir()));
        QVERIFY(preset_backup_dir().startsWith(QDir::homePath()));
        qputenv("REEFCANVAS_LOAD_BROWSER_START_DIR", "/somewhere");
        QCOMPARE(load_browser_start_dir(), QStringLiteral("/somewhere"));
        qunsetenv("REEFCANVAS_LOAD_BROWSER_START_DIR");
        QVERIFY(load_browser_start_dir().startsWith(QDir::homePath()));
    }
};

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSlotFiles)
#include "test_slot_files.moc"
