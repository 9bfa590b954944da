// The installed program: `cmake --install` into a temporary prefix puts the program, its private
// libraries, its files, a desktop entry, an icon, the manual page, the copyright file and the
// changelog in their places, and the program started from there finds its files in
// ../share/reefcanvas and writes a picture of its window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void installed_program_finds_its_files_and_draws_its_window();
    void building_the_program_makes_what_the_installation_takes();
};

// The README's build (and scripts/run's) makes only the program's target: everything the
// installation and the package take must come with it, or `cmake --install` and `cpack` fail on
// a build folder made that way.
void TestInstall::building_the_program_makes_what_the_installation_takes() {
    if (!QFileInfo::exists(QStringLiteral(REEFCANVAS_BUILD_DIR "/build.ninja"))) QSKIP("the build is not a Ninja build");
    // Every command building the program's target runs, its dependencies' included.
    QProcess ninja;
    ninja.start(QStringLiteral(REEFCANVAS_MAKE_PROGRAM),
                {QStringLiteral("-C"), QStringLiteral(REEFCANVAS_BUILD_DIR), QStringLiteral("-t"), QStringLiteral("commands"),
                 QStringLiteral("reefcanvas")});
    QVERIFY(ninja.waitForFinished(60000));
    QCOMPARE(ninja.exitCode(), 0);
    const QString commands = QString::fromUtf8(ninja.readAllStandardOutput());
    for (const char* made : {"> " REEFCANVAS_BUILD_DIR "/packaging/reefcanvas.1.gz", "> " REEFCANVAS_BUILD_DIR "/packaging/changelog.gz",
                             "-o libreefcanvas_http.so", "-o libreefcanvas_audio.so"})
        QVERIFY2(commands.contains(QLatin1String(made)), made);
}

void TestInstall::installed_program_finds_its_files_and_draws_its_window() {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(REEFCANVAS_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(REEFCANVAS_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    for (const char* rel : {"bin/reefcanvas", REEFCANVAS_PRIVATE_LIBDIR "/libreefcanvas_http.so",
                            REEFCANVAS_PRIVATE_LIBDIR "/libreefcanvas_audio.so", "share/man/man1/reefcanvas.1.gz",
                            "share/doc/reefcanvas/copyright", "share/doc/reefcanvas/changelog.gz",
                            "share/reefcanvas/translations.json", "share/reefcanvas/controller_profiles.json",
                            "share/reefcanvas/reefcanvas_logo_org.png", "share/reefcanvas/firmware_database/firmware_database.json",
                            "share/applications/reefcanvas.desktop", "share/icons/hicolor/256x256/apps/reefcanvas.png"})
        QVERIFY2(QFileInfo(QDir(prefix).filePath(QString::fromLatin1(rel))).isFile(), rel);
    QFile desktop(QDir(prefix).filePath(QStringLiteral("share/applications/reefcanvas.desktop")));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QList<QByteArray> entry = desktop.readAll().split('\n');
    QVERIFY(entry.contains("Exec=reefcanvas"));
    QVERIFY(entry.contains("Icon=reefcanvas"));
    QVERIFY(QFileInfo(QDir(prefix).filePath(QStringLiteral("bin/reefcanvas"))).isExecutable());

    // Started from the prefix, in a home and working folder of its own.
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(home);
    QDir().mkpath(work);
    const QString png = dir.filePath(QStringLiteral("window.png"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QDir(prefix).filePath(QStringLiteral("bin/reefcanvas")), {QStringLiteral("--screenshot"), png});
    QVERIFY(program.waitForFinished(120000));
    const QString output = QString::fromUtf8(program.readAll());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("🔥 BASE_DIR: ") + QDir(prefix).filePath(QStringLiteral("share/reefcanvas"))),
             qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("[System] Globales PNG-Icon erfolgreich geladen.")), qPrintable(output));
    const QImage picture(png);
    QVERIFY2(!picture.isNull(), qPrintable(output));
    QVERIFY2(picture.width() > 0 && picture.height() > 0, qPrintable(output));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
