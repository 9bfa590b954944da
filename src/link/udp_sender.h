#pragma once
// Fire-and-forget UDP datagrams to the controller. Any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace rc {

// Sends the live stream's datagrams to one controller at a time. Each datagram goes from a new
// unbound IPv4 socket and never waits: an IPv4 literal is sent at once from the calling thread; a
// host name needs its address first, which one lookup at a time finds (a job of the window's
// runner, common/jobs.h) and which is kept while the name stays the one sent to. A datagram for a
// name without an address yet is dropped (live values: the next tick brings newer ones); a new
// name starts its own lookup; a lookup that found nothing is repeated no sooner than
// kRetryPause later. Copies of nothing: one sender per stream. Any thread.
class LiveStreamSender {
public:
    // A blocking host-name lookup to an IPv4 address's text, or nothing. Runs in a job.
    using Lookup = std::function<std::optional<std::string>(const std::string& name)>;
    static constexpr int kRetryPauseMs = 5000;

    LiveStreamSender();
    ~LiveStreamSender();
    LiveStreamSender(const LiveStreamSender&) = delete;
    LiveStreamSender& operator=(const LiveStreamSender&) = delete;

    // Sends `payload` once to host:port; `lookup` finds a name's address when one has to be
    // found. True when it was sent; false when it was dropped or the send failed (not reported).
    bool send(const std::string& host, int port, const std::string& payload, const Lookup& lookup);

private:
    struct State;
    static void start_lookup(const std::shared_ptr<State>& state, const std::string& host, const Lookup& lookup);
    std::shared_ptr<State> state_;
};

// Sends the payload once from a new unbound IPv4 socket to an IPv4 literal and port, from the
// calling thread; false for anything else (a name included) or a failed send.
bool send_udp_datagram_to_ipv4(const std::string& address, int port, const std::string& payload);

}  // namespace rc
