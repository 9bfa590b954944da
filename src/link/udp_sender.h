#pragma once
// Fire-and-forget UDP datagrams to the controller. Any thread.
#include <string>

namespace rc {

// Sends the payload once from a new unbound IPv4 socket to host:port and closes the socket.
// An IPv4 literal is sent from the calling thread (a UDP send does not wait for the receiver);
// a host name is resolved and sent by a short job of the window's runner (common/jobs.h), so the
// caller never waits for a name lookup. Returns false when the send failed or could not start; errors are not reported.
bool send_udp_datagram(const std::string& host, int port, const std::string& payload);

// The same, always on the calling thread (name lookup included). Returns whether it was sent.
bool send_udp_datagram_blocking(const std::string& host, int port, const std::string& payload);

}  // namespace rc
