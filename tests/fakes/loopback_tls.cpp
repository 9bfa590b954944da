#include "fakes/loopback_tls.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rc::test {

int listen_on_loopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind() picks a free one and getsockname() writes it back
    // into addr.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

namespace {

bool run_openssl(const QString& dir, const QStringList& args, QString* error) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A program that could not start also ends up here: its output is then empty and errorString()
    // gives the reason.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2%3")
                     .arg(args.join(' '), QString::fromLocal8Bit(p.readAll()), p.errorString());
        return false;
    }
    return true;
}

}  // namespace

bool make_test_certificates(const QString& dir, QString* error) {
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + ext.fileName();
        return false;
    }
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    // Closing writes out the buffered text, which the third openssl run reads by name.
    ext.close();
    // With -nodes the keys are stored without a passphrase, so no run stops to ask for one.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return run_openssl(dir, QStringList{"req", "-x509"} + ec +
                                QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Reefcanvas Test CA"},
                       error) &&
           run_openssl(dir, QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                       error) &&
           run_openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                             "server.pem", "-days", "2", "-extfile", "server.ext"},
                       error);
}

}  // namespace rc::test
