#pragma once
// Pieces the test servers share: a listening socket on 127.0.0.1, and a certificate chain made at
// test time (a fresh CA and a server certificate for 127.0.0.1 and localhost, signed by it).
#include <QString>

namespace rc::test {

// A socket listening on 127.0.0.1 at a free port, or -1; `port` receives the port.
int listen_on_loopback(int backlog, int* port);

// Writes ca.pem, server.pem and server.key into `dir` with the openssl command. On failure returns
// false and `error` names the openssl call and its output.
bool make_test_certificates(const QString& dir, QString* error);

}  // namespace rc::test
