#pragma once
// Finding the controller on the computer's /24 network: the computer's own address, raw probes of
// every host at once, and how an answer is recognised (the identity reply at start, the telemetry
// marker for the clock sync's search and the manager's own discovery).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rc {

// The text every controller puts at the start of its telemetry answer (within the first 128 bytes of
// the whole answer, status line and headers included).
inline constexpr const char* TELEMETRY_MARKER = "\"vuvodiv_telemetry\"";

// Settings (REEFCANVAS_<name> overrides the default).
std::string lan_fallback_prefix();      // LAN_FALLBACK_PREFIX, "192.168.1."
std::string route_probe_address();      // ROUTE_PROBE_ADDRESS, "8.8.8.8": nothing is sent there
std::string fallback_controller_ip();   // FALLBACK_CONTROLLER_IP, "192.168.4.1"
std::string controller_mdns_name();     // CONTROLLER_MDNS_NAME, "vuvodiv.local"
int controller_http_port();             // CONTROLLER_HTTP_PORT, 80 (port of every probe)

// The computer's own IPv4 address on the route to the outside (a UDP socket connected to the route
// probe address, no datagram sent); nothing when there is no such route.
std::optional<std::string> own_ipv4_address();
// "192.168.1.57" -> "192.168.1."; nothing for a text that is not a dotted address.
std::optional<std::string> subnet_prefix(const std::string& ip);

// One raw TCP exchange per address, all at once on non-blocking sockets: connect, send `request`,
// read until the peer closes, a read waits longer than `read_timeout_s`, `total_timeout_s` passed
// since connecting, or `max_bytes` arrived.
struct ProbeSpec {
    std::string request;
    int port = 80;
    double connect_timeout_s = 0.5;
    double read_timeout_s = 0.5;
    double total_timeout_s = 2.0;
    std::size_t max_bytes = 16 * 1024;
    bool refuse_over_cap = true;  // more than max_bytes: no answer at all (else the first max_bytes)
};
// The bytes received per address, in the order given; nothing where the connection failed.
std::vector<std::optional<std::string>> probe_all(const std::vector<std::string>& addresses, const ProbeSpec& spec);
// The same, telling `ended` about each probe as it ends (index and answer, in the order they end;
// probes that cannot start end first). When `ended` returns true the run stops at once: the probes
// still open are closed and count as no answer.
using ProbeEnded = std::function<bool(std::size_t index, const std::optional<std::string>& answer)>;
std::vector<std::optional<std::string>> probe_all(const std::vector<std::string>& addresses, const ProbeSpec& spec,
                                                  const ProbeEnded& ended);

// prefix + 2 .. prefix + 254 without `skip`.
std::vector<std::string> sweep_addresses(const std::string& prefix, const std::string& skip);

// The identity answer of a controller.
struct HardwareIdHit {
    std::string ip;
    std::string identity;  // trimmed, upper-cased
    std::string ssid;      // "Unknown-WLAN" when the controller names none
};
// Accepts a whole raw HTTP answer as the controller's identity reply, or nothing (console lines as
// the start-up discovery prints them).
std::optional<HardwareIdHit> read_hardware_id_reply(const std::string& response_bytes);

// The start-up sweep: GET /api/hardware_id on every address (0.5 s time-outs, 16 KiB cap); the first
// accepted answer in address order. Each answer is read as it arrives (an accepted one reports its
// lock on the console); the sweep ends as soon as the lowest answering host is known, that is when
// it and every lower host have ended, without waiting for higher hosts that stay silent.
std::optional<HardwareIdHit> sweep_for_hardware_id(const std::vector<std::string>& addresses);

// The clock sync's search: GET /api/telemetry, 30 ms to connect and 30 ms to read up to 128 bytes;
// the first address in order whose bytes carry the telemetry marker.
std::optional<std::string> sweep_for_telemetry(const std::vector<std::string>& addresses, double timeout_s = 0.03);

// The manager's network channel: GET /api/telemetry with 0.2 s time-outs; the first address (in
// order) answering 200 with the marker in its body.
std::optional<std::string> sweep_for_telemetry_http(const std::vector<std::string>& addresses);

}  // namespace rc
