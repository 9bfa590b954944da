#include "app/startup.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unistd.h>  // environ

#include "app/single_instance.h"
#include "common/console.h"
#include "common/files.h"
#include "common/child_process.h"
#include "common/restart.h"
#include "common/settings.h"
#include "model/slot_files.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/cyber_ui.h"

namespace rc {

namespace {

// ${NAME} references: the current environment first, then what the file set before this line.
// False when the value would grow beyond `limit` characters (lines that each repeat the one before
// would otherwise double it line by line); `out` is then incomplete.
bool expand_references(const QString& value, qsizetype limit, QString* out) {
    static const QRegularExpression ref(QStringLiteral(R"(\$\{([A-Za-z_][A-Za-z0-9_]*)\})"));
    if (!value.contains(QLatin1String("${"))) {
        *out = value;
        return out->size() <= limit;
    }
    out->clear();
    qsizetype last = 0;
    auto it = ref.globalMatch(value);
    while (it.hasNext()) {
        auto m = it.next();
        *out += value.mid(last, m.capturedStart() - last);
        const QByteArray name = m.captured(1).toUtf8();
        const QByteArray referenced = qgetenv(name.constData());
        if (out->size() + referenced.size() > limit) return false;
        *out += QString::fromUtf8(referenced);
        last = m.capturedEnd();
    }
    *out += value.mid(last);
    return out->size() <= limit;
}

// A name the file may set: a letter or "_", then letters, digits, "_" and ".".
bool is_variable_name(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'.'))) return false;
    }
    return true;
}

// Review aid for a start that shows only a box: the box is grabbed into the picture, then closed.
void close_box_after(const QString& screenshot_path, int delay_ms, QApplication& app) {
    QTimer::singleShot(delay_ms, &app, [screenshot_path]() {
        if (QWidget* box = QApplication::activeModalWidget()) {
            const bool ok = box->grab().save(screenshot_path, "PNG");
            std::printf("%s %s\n", ok ? "Screenshot written:" : "Screenshot failed:", screenshot_path.toUtf8().constData());
            box->close();
        }
    });
}

void default_exit(int status) {
    remove_instance_files();
    end_child_processes();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

QStringList load_dotenv(const QString& path) {
    QStringList set_names;
    QByteArray bytes;
    QString why;
    if (!QFileInfo::exists(path)) return set_names;
    // Whatever the file sets, the program's own restart passes on the environment as it was before.
    keep_start_environment();
    if (!read_file(path, &bytes, &why)) {
        const bool too_large = QFileInfo(path).size() > kMaxReadBytes;
        console_line(QStringLiteral("⚠️ [ENV] ") + path + QStringLiteral(" was not read: ") +
                     (too_large ? QStringLiteral("it is larger than %1 bytes, the most the program reads.").arg(kMaxReadBytes)
                                : why + QLatin1Char('.')));
        return set_names;
    }
    // The names set already: the environment's, then the file's own as it sets them (looking each
    // name up in the environment would go through all of it, line after line).
    QSet<QString> taken;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        taken.insert(QString::fromLocal8Bit(*e, eq ? eq - *e : qsizetype(std::strlen(*e))));
    }
    struct LeftOut {
        QStringList first;  // the first few names, for the console line
        qsizetype count = 0;
        void add(const QString& name) {
            if (first.size() < 3) first << name;
            ++count;
        }
    } too_long, too_many, names_beyond;
    const QString text = QString::fromUtf8(bytes);
    bytes = QByteArray();
    qsizetype total = 0;  // bytes of the environment the file's variables take so far
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1String("export "))) line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString name = line.left(eq).trimmed().toString();
        if (!is_variable_name(name)) continue;
        QString value = line.mid(eq + 1).trimmed().toString();
        bool expand = true;
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
            const QChar quote = value.front();
            const qsizetype close = value.indexOf(quote, 1);
            if (close > 0) {
                expand = quote == QLatin1Char('"');
                value = value.mid(1, close - 1);
                if (quote == QLatin1Char('"')) {
                    value.replace(QLatin1String("\\n"), QLatin1String("\n"));
                    value.replace(QLatin1String("\\\""), QLatin1String("\""));
                }
            }
        } else {
            // An unquoted value ends at " #".
            const qsizetype hash = value.indexOf(QLatin1String(" #"));
            if (hash >= 0) value = value.left(hash).trimmed();
        }
        if (taken.contains(name)) continue;
        if (set_names.size() >= kMaxDotenvNames) {
            names_beyond.add(name);
            continue;
        }
        // Every value, quoted or not, within its bound, and all the file sets within theirs: what
        // a variable takes of the environment is its name, "=", its value, the closing zero and
        // the pointer to it.
        const QByteArray key = name.toLatin1();
        const qsizetype overhead = key.size() + 2 + qsizetype(sizeof(char*));
        const qsizetype room = kMaxDotenvTotal - total - overhead;
        const qsizetype limit = std::min(kMaxDotenvValue, room);
        QString expanded;
        // Each UTF-16 unit is at least one byte of UTF-8: a text longer than the limit in units is
        // longer in bytes too.
        if (expand ? !expand_references(value, limit, &expanded) : value.size() > limit) {
            (limit < kMaxDotenvValue ? too_many : too_long).add(name);
            continue;
        }
        const QByteArray encoded = (expand ? expanded : value).toUtf8();
        if (encoded.size() > limit) {
            (encoded.size() > kMaxDotenvValue ? too_long : too_many).add(name);
            continue;
        }
        total += overhead + encoded.size();
        qputenv(key.constData(), encoded);
        taken.insert(name);
        set_names << name;
    }
    // One line for each reason, however many names it left out.
    const auto report = [&path](const LeftOut& left, const QString& one, const QString& many) {
        if (left.count == 0) return;
        const QString names = left.first.join(QStringLiteral(", ")) +
                              (left.count > left.first.size() ? QStringLiteral(", …") : QString());
        console_line(QStringLiteral("⚠️ [ENV] ") + path + QStringLiteral(": ") +
                     (left.count == 1 ? left.first.front() + QStringLiteral(" left out: ") + one
                                      : QStringLiteral("%1 names left out (%2): ").arg(left.count).arg(names) + many));
    };
    report(too_long, QStringLiteral("its value would be longer than %1 bytes.").arg(kMaxDotenvValue),
           QStringLiteral("each value would be longer than %1 bytes.").arg(kMaxDotenvValue));
    report(too_many, QStringLiteral("the variables the file sets would take more than %1 bytes in all.").arg(kMaxDotenvTotal),
           QStringLiteral("the variables the file sets would take more than %1 bytes in all.").arg(kMaxDotenvTotal));
    report(names_beyond, QStringLiteral("the file sets at most %1 names.").arg(kMaxDotenvNames),
           QStringLiteral("the file sets at most %1 names.").arg(kMaxDotenvNames));
    return set_names;
}

QString program_directory(const QString& argv0, const QString& working_dir, const QString& appimage,
                          const QString& executable_path) {
    const QString invoked = QDir(working_dir).absoluteFilePath(argv0);
    if (invoked.contains(QLatin1String("/tmp/.mount_"))) return QFileInfo(invoked).absolutePath();
    if (!appimage.isEmpty()) return QFileInfo(QDir(working_dir).absoluteFilePath(appimage)).absolutePath();
    return QFileInfo(executable_path).absolutePath();
}

QString files_directory(const QString& program_dir) {
    const QString marker = QStringLiteral("translations.json");
    if (QFileInfo::exists(QDir(program_dir).filePath(marker))) return program_dir;
    const QString shared = QDir::cleanPath(QDir(program_dir).filePath(QStringLiteral("../share/reefcanvas")));
    if (QFileInfo::exists(QDir(shared).filePath(marker))) return shared;
    return program_dir;
}

SerialPortEntry simulated_board_port(const QString& device) {
    SerialPortEntry p;
    p.device = device;
    p.description = QStringLiteral("USB JTAG/serial debug unit");
    p.product = p.description;
    p.manufacturer = QStringLiteral("Espressif");
    p.serial_number = QStringLiteral("F4:12:FA:3C:5E:81");
    p.vid = 0x303A;
    p.pid = 0x1001;
    p.hwid = QStringLiteral("USB VID:PID=303A:1001 SER=F4:12:FA:3C:5E:81 LOCATION=1-1:1.0");
    p.location = QStringLiteral("1-1:1.0");
    return p;
}

void offer_simulated_board() {
    const QString device = setting("SIMULATED_BOARD_PORT", QString());
    if (device.isEmpty()) return;
    set_port_lister([device] {
        std::vector<SerialPortEntry> ports;
        if (QFileInfo::exists(device)) ports.push_back(simulated_board_port(device));
        return ports;
    });
}

AppPaths make_app_paths(const QString& base_dir) {
    AppPaths p;
    p.base_dir = base_dir;
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    p.data_home = xdg.isEmpty() ? QDir(QDir::homePath()).filePath(QStringLiteral(".local/share")) : xdg;
    p.data_dir = QDir(p.data_home).filePath(QStringLiteral("Reefcanvas"));
    const QDir data(p.data_dir);
    p.presets_dir = data.filePath(QStringLiteral("json-presets"));
    p.archive_dir = data.filePath(QStringLiteral("archive"));
    p.cache_dir = data.filePath(QStringLiteral("cache"));
    p.firmware_cache_dir = data.filePath(QStringLiteral("firmware_cache"));
    p.firmware_database_dir = data.filePath(QStringLiteral("firmware_database"));
    p.translations_path = QDir(base_dir).filePath(QStringLiteral("translations.json"));
    p.last_path_file = data.filePath(QStringLiteral("last_path.txt"));
    p.autoload_slots_path = data.filePath(QStringLiteral("autoload_slots.json"));
    p.restart_handover_path = data.filePath(QStringLiteral("restart_handover.json"));
    return p;
}

QStringList fixed_name_files_of(const AppPaths& paths) {
    return {paths.last_path_file, paths.autoload_slots_path, paths.restart_handover_path};
}

void create_data_folders(const AppPaths& paths) {
    for (const QString& dir : {paths.data_dir, paths.presets_dir, paths.archive_dir, paths.cache_dir,
                               paths.firmware_cache_dir, paths.firmware_database_dir}) {
        if (QFileInfo(dir).isDir()) continue;
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
            throw std::runtime_error("cannot create the folder " + dir.toStdString());
    }
}

void fit_window_to_screen(QWidget& window, const QRect& available) {
    const QSize wanted = window.size();
    // The window manager's frame (title bar, borders) needs room too; it is not known before the
    // window is shown, so a usual allowance is kept free.
    const QSize frame(16, 48);
    if (available.isEmpty() || (wanted.width() + frame.width() <= available.width() &&
                                wanted.height() + frame.height() <= available.height()))
        return;
    // Maximised, the window manager fits the window and its frame into the available area: the
    // window's own minimum must leave the frame's room, or the bottom (or right) edge is pushed
    // off the screen.
    const QSize inner = (available.size() - frame).expandedTo(QSize(1, 1));
    window.setMinimumSize(window.minimumSize().boundedTo(inner));
    window.resize(wanted.boundedTo(inner));
    window.move(available.topLeft());
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

CommandLine read_command_line(const QStringList& arguments) {
    // Qt's own options, which Qt also takes with two dashes.
    static const QStringList qt_options = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("title"), QStringLiteral("qwindowtitle"), QStringLiteral("qwindowicon"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("session"),
        QStringLiteral("name"), QStringLiteral("dialogs"), QStringLiteral("nograb"), QStringLiteral("dograb"),
        QStringLiteral("sync"), QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("cmap"),
        QStringLiteral("im"), QStringLiteral("qmljsdebugger")};
    // Those of them that take the next argument as their value (unless written NAME=VALUE).
    static const QStringList qt_options_with_value = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("title"), QStringLiteral("qwindowtitle"), QStringLiteral("qwindowicon"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("session"), QStringLiteral("name"), QStringLiteral("visual"),
        QStringLiteral("ncols"), QStringLiteral("cmap"), QStringLiteral("im")};
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--")) break;
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) return {CommandLine::Action::Help, {}, {}};
        if (arg == QStringLiteral("--version")) return {CommandLine::Action::Version, {}, {}};
        if (arg == QStringLiteral("--screenshot") || arg.startsWith(QStringLiteral("--screenshot="))) {
            const QString file = arg.contains(QLatin1Char('=')) ? arg.section(QLatin1Char('='), 1)
                                 : i + 1 < arguments.size()     ? arguments[++i]
                                                                : QString();
            if (file.isEmpty()) return {CommandLine::Action::Wrong, {}, QStringLiteral("--screenshot needs a file name")};
            line.screenshot = file;
            continue;
        }
        // An option with one dash or two: Qt's own pass (Qt reads them, and their values, itself);
        // any other is wrong. A lone "-" is a word.
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            const QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
            if (qt_options.contains(name)) {
                if (!arg.contains(QLatin1Char('=')) && qt_options_with_value.contains(name)) ++i;
                continue;
            }
            return {CommandLine::Action::Wrong, {}, QStringLiteral("unknown option ") + arg};
        }
    }
    return line;
}

QString usage_text(const QString& data_dir) {
    return QStringLiteral(
               "Usage: reefcanvas [--screenshot FILE] [Qt options]\n"
               "       reefcanvas --help | --version\n"
               "\n"
               "Reefcanvas Pro: light schedules for a five-channel aquarium LED controller.\n"
               "\n"
               "Options:\n"
               "  --screenshot FILE  write a PNG picture of the window 2.5 s after start, then exit\n"
               "  -h, --help         show this help and exit\n"
               "  --version          show the version and exit\n"
               "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt.\n"
               "\n"
               "Settings: environment variables, also read from a .env file in the working folder\n"
               "(a variable already set keeps its value):\n"
               "  REEFCANVAS_LAN_FALLBACK_PREFIX    network swept when the own address is unknown (192.168.1.)\n"
               "  REEFCANVAS_ROUTE_PROBE_ADDRESS    address used to learn the own address (8.8.8.8)\n"
               "  REEFCANVAS_FALLBACK_CONTROLLER_IP controller address when none is entered (192.168.4.1)\n"
               "  REEFCANVAS_CONTROLLER_MDNS_NAME   controller's network name (vuvodiv.local)\n"
               "  REEFCANVAS_CONTROLLER_HTTP_PORT   port the sweeps probe (80)\n"
               "  REEFCANVAS_FIRMWARE_DB_URL        firmware catalogue (none)\n"
               "  REEFCANVAS_FIRMWARE_DATABASE_DIR  folder the firmware-database tool fills\n"
               "  REEFCANVAS_WLED_HOST              WLED address the board analysis probes (4.3.2.1)\n"
               "  REEFCANVAS_AI_ENDPOINT, REEFCANVAS_AI_KEY\n"
               "                                    AI schedule service and its key (none)\n"
               "  REEFCANVAS_SPEECH_ENDPOINT, REEFCANVAS_SPEECH_KEY\n"
               "                                    speech-to-text for dictation and its key (none)\n"
               "  REEFCANVAS_WEATHER_SERVICE_URL    weather sync (https://api.open-meteo.com/v1/forecast)\n"
               "  REEFCANVAS_CONTROLLER_FILES_DIR   controller files board setup uploads (program's files)\n"
               "  REEFCANVAS_CHIP_DETECT_TIMEOUT_S  longest chip identification in seconds (60)\n"
               "  REEFCANVAS_PRODUCT_WEB_URL        page the logo opens\n"
               "  REEFCANVAS_LOAD_BROWSER_START_DIR where LOAD starts (~/Documents)\n"
               "  REEFCANVAS_PRESET_BACKUP_DIR      backup of all slots (~/ReefcanvasBackups)\n"
               "  REEFCANVAS_SIMULATED_HARDWARE, REEFCANVAS_SIMULATED_BOARD_PORT\n"
               "                                    set by the demo mode\n"
               "\n"
               "Data folder (profiles, slots, caches): $XDG_DATA_HOME/Reefcanvas, or ~/.local/share/Reefcanvas\n"
               "when XDG_DATA_HOME is unset; here: ") +
           data_dir + QLatin1Char('\n');
}

ProcessExit& process_exit() {
    static ProcessExit fn = &default_exit;
    return fn;
}

int run_program(int argc, char** argv, const QString& screenshot_path, int screenshot_delay_ms) {
    // What only the real process environment may say: where a restart goes (APPIMAGE) and that this
    // start is the program's own restart. The environment file cannot say either.
    appimage_from_environment() = !qEnvironmentVariable("APPIMAGE").isEmpty();
    const bool restarted = qEnvironmentVariableIsSet(kRestartedVariable);
    const QString restart_mark = qEnvironmentVariable(kRestartedVariable);
    keep_start_environment();
    load_dotenv(QDir::current().filePath(QStringLiteral(".env")));
    if (!restarted) qunsetenv(kRestartedVariable);

    QApplication app(argc, argv);
    const QString argv0 = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    const QString program_dir =
        program_directory(argv0, QDir::currentPath(), qEnvironmentVariable("APPIMAGE"), QCoreApplication::applicationFilePath());
    const QString base_dir = files_directory(program_dir);
    console_line(QStringLiteral("🔥 BASE_DIR: ") + base_dir);
    console_line(QStringLiteral("🔥 SYS.EXECUTABLE: ") + QCoreApplication::applicationFilePath());
    console_line(QStringLiteral("🔥 SYS.ARGV0: ") + argv0);

    try {
        app_paths() = make_app_paths(base_dir);
        set_fixed_name_files(fixed_name_files_of(app_paths()));
        create_data_folders(app_paths());
        // An installed program keeps its shipped files apart from its executable; what the program
        // writes into its own folders then goes to the data folder.
        program_folders() = ProgramFolders{{program_dir, base_dir}, app_paths().data_dir, base_dir != program_dir};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        return 1;
    }
    console_line(QStringLiteral("[OS-GUARD] Windows detected - runtime package installation skipped."));
    offer_simulated_board();
    install_emoji_fonts();

    // One program per data folder. The program's own restart waits for the program it replaces.
    // The restart's mark names what the program it replaces handed over.
    restart_mark_of_this_start() = restart_mark;
    auto* guard = new InstanceGuard(app_paths().data_dir, &app);
    if (!guard->hold_for_start(30000, [] {
            console_line(QStringLiteral("[INSTANCE] This restart waits for the program it replaces to end."));
        })) {
        const InstanceGuard::Problem problem = guard->lock_problem();
        if (!problem.isEmpty()) {
            // Something else sits where the lock file belongs, or the file cannot be made: no
            // program holds the folder, and no start can take it until that is mended.
            console_line(QStringLiteral("❌ [INSTANCE] The data folder's lock file cannot be used. ") + problem.what +
                         QLatin1Char(' ') + problem.todo);
            if (!screenshot_path.isEmpty()) close_box_after(screenshot_path, screenshot_delay_ms, app);
            showerror(QStringLiteral("LOCK FILE UNUSABLE"), problem.what + QStringLiteral("\n\n") + problem.todo,
                      nullptr, [] { QCoreApplication::exit(1); });
            app.exec();
            std::fflush(stdout);
            return 1;
        }
        const bool raised = guard->ask_holder_to_raise();
        console_line(QStringLiteral("⚠️ [INSTANCE] Reefcanvas already runs on the data folder ") + app_paths().data_dir +
                     (raised ? QStringLiteral(" - its window was brought to the front.") : QString()));
        if (!screenshot_path.isEmpty()) close_box_after(screenshot_path, screenshot_delay_ms, app);
        // The box is this start's only window: the program ends once it is closed.
        showwarning(QStringLiteral("ALREADY RUNNING"),
                    QStringLiteral("Reefcanvas Pro is already open on this data folder:\n") + app_paths().data_dir +
                        (raised ? QStringLiteral("\n\nIts window is now in front.")
                                : QStringLiteral("\n\nClose it before starting the program again.")),
                    nullptr, [] { QCoreApplication::exit(1); });
        app.exec();
        std::fflush(stdout);
        return 1;
    }

    // Temporary files of autosaves cut off when a program was killed while writing them (this one
    // has written none yet).
    const QStringList leftovers = slot_files::remove_autosave_leftovers(QDir::currentPath());
    if (!leftovers.isEmpty())
        console_line(QStringLiteral("🧹 [AUTOSAVE] Removed what cut-off autosaves left in ") + QDir::currentPath() +
                     QStringLiteral(": ") + leftovers.join(QStringLiteral(", ")));

    VuvoDIVApp* window = nullptr;
    try {
        window = new VuvoDIVApp();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed while building the main window: %s\n", e.what());
        return 1;
    }
    guard->listen([window]() {
        console_line(QStringLiteral("[INSTANCE] A second start asked for this window."));
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });
    console_line(QStringLiteral("[INSTANCE] This program holds the data folder ") + app_paths().data_dir);
    window->after(150, [window]() { window->_redraw_timeline(); });
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        fit_window_to_screen(*window, screen->availableGeometry());
    window->show();
    // Building the window, its style sheets and text layouts, and the start-up steps that follow
    // (loading the profiles, the language) leave much freed heap behind; once they are done, it
    // goes back to the system.
    QTimer::singleShot(2000, &app, []() { ::malloc_trim(0); });

    if (!screenshot_path.isEmpty()) {
        // Review aid: when the first shown frame has been processed (wall clock, for start-up timing).
        QTimer::singleShot(0, &app, []() {
            std::printf("Window shown at %lld ms since the epoch\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
        });
        QTimer::singleShot(screenshot_delay_ms, &app, [window, screenshot_path]() {
            const bool ok = window->grab().save(screenshot_path, "PNG");
            std::printf("%s %s\n", ok ? "Screenshot written:" : "Screenshot failed:",
                        screenshot_path.toUtf8().constData());
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    const int status = app.exec();
    std::fflush(stdout);
    return status;
}

QString logo_path() {
    // The program's files folder of this run; before start-up has set it, the executable's.
    const QString base = app_paths().base_dir;
    return QDir(base.isEmpty() ? files_directory(QCoreApplication::applicationDirPath()) : base)
        .filePath(QStringLiteral("reefcanvas_logo_org.png"));
}

}  // namespace rc
