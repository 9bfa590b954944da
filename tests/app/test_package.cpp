// The Debian package: `cpack -G DEB` from the build folder makes a package that lintian (when it
// is installed) passes without an error or a warning, that depends on Qt's X11 platform plugin,
// and that carries the manual page, the copyright file and the changelog.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Has CPack build the Debian package into a temporary folder, then inspects the one file that
// comes out: its Depends field, its file list and lintian's findings. Each step starts an outside
// tool through a shared helper that hands back the exit status and the merged output. The steps
// run in order, because the later ones need the package path found after the first. Without
// lintian the test is skipped before anything is built.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void package_passes_lintian();
};

namespace {

struct Run {
    int status = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments, int timeout_ms) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Run r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        // The second wait lets the killed process end, so that its remaining output can be read
        // below and its exit counts as a crash, which gives status -1.
        p.waitForFinished();
        r.output = QStringLiteral("(timed out) ");
    }
    // Appended, not assigned: a run cut off by the time limit keeps its marker at the very start,
    // where the lintian step looks for it.
    r.output += QString::fromUtf8(p.readAll());
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

}  // namespace

void TestPackage::package_passes_lintian() {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) QSKIP("lintian is not installed");
    QTemporaryDir dir;
    const Run cpack = run(QStringLiteral(REEFCANVAS_CPACK_COMMAND),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           QStringLiteral(REEFCANVAS_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), dir.path()},
                          240000);
    QVERIFY2(cpack.status == 0, qPrintable(cpack.output));
    const QStringList debs = QDir(dir.path()).entryList({QStringLiteral("reefcanvas_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    // entryList() gives bare file names, so the folder is put back in front for dpkg-deb and
    // lintian.
    const QString deb = QDir(dir.path()).filePath(debs.first());

    const Run depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, 30000);
    QVERIFY2(depends.output.split(QRegularExpression(QStringLiteral(",\\s*"))).contains(QStringLiteral("qt6-qpa-plugins")),
             qPrintable(depends.output));
    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, 30000);
    for (const char* file : {"./usr/share/man/man1/reefcanvas.1.gz", "./usr/share/doc/reefcanvas/copyright",
                             "./usr/share/doc/reefcanvas/changelog.gz", "./usr/bin/reefcanvas"})
        QVERIFY2(contents.output.contains(QLatin1String(file)), file);

    // Errors and warnings fail; lintian's information lines are shown.
    const Run check = run(lintian, {QStringLiteral("--pedantic"), QStringLiteral("--display-info"), deb}, 240000);
    // A run cut short might not have printed its E: and W: lines yet and would look like a pass,
    // so the time limit is ruled out first.
    QVERIFY2(!check.output.startsWith(QStringLiteral("(timed out)")), qPrintable(check.output));
    qInfo().noquote() << "lintian:" << check.output;
    QStringList problems;
    for (const QString& line : check.output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: "))) problems << line;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
