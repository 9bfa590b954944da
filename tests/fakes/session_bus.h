#pragma once
// A private D-Bus session bus for one test program: its own dbus-daemon, without service
// activation (a call that comes before a test's service owns its name must not start the system's
// own services), made this process's session bus. Stopped when it goes.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

namespace rc::test {

class PrivateSessionBus {
public:
    // Starts the daemon with its configuration written into `folder`; sets DBUS_SESSION_BUS_ADDRESS.
    // Call before anything in this process uses the session bus. Empty on success, else why not.
    QString start(const QString& folder) {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile conf(config);
        if (!conf.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + config;
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        conf.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000)) return QStringLiteral("dbus-daemon missing (scripts/setup installs dbus)");
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine() || daemon_.waitForReadyRead(100); }, 10000))
            return QStringLiteral("dbus-daemon printed no address");
        address_ = daemon_.readLine().trimmed();
        if (address_.isEmpty()) return QStringLiteral("dbus-daemon printed an empty address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        return {};
    }
    QString address() const { return QString::fromUtf8(address_); }

    ~PrivateSessionBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }

private:
    QProcess daemon_;
    QByteArray address_;
};

}  // namespace rc::test
