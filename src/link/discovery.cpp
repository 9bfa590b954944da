/*
 * Finds the controller by asking many IPv4 addresses at once over raw TCP and judging the bytes
 * that come back. probe_all does the network work for the three sweeps, which differ in request,
 * time limits, byte cap and test of the answer. Results keep the order of the address list, so the
 * lowest matching position wins and not the fastest reply. The two telemetry sweeps judge the
 * answers after all probes have ended, while the identity sweep judges each one as it ends and can
 * stop the run early.
 */
#include "link/discovery.h"

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/console.h"
#include "common/jobs.h"
#include "common/json.h"
#include "common/numbers.h"
#include "common/settings.h"

namespace rc {

namespace {

using Clock = std::chrono::steady_clock;

// The cast turns fractional seconds into whole clock ticks, so 0.03 becomes a deadline 30 ms
// later.
Clock::time_point after(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string lower(std::string s) {
    // std::tolower needs a value in the unsigned char range; a plain negative char from a UTF-8
    // byte would be undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// UTF-8 text with invalid bytes dropped.
std::string utf8_dropping_invalid(const std::string& bytes) {
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // fromUtf8 puts U+FFFD in place of invalid bytes, so removing that character drops them.
    text.remove(QChar(0xFFFD));
    return text.toStdString();
}

// Accepts any JSON type, so an identity sent as a number or an object still gives text instead of
// a type error.
std::string identity_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return num_text(v);
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return compact_json(v, false);
}

std::string telemetry_request(const std::string& host_header, bool close) {
    std::string r = "GET /api/telemetry HTTP/1.1\r\nHost: " + host_header + "\r\n";
    // Asks the peer to end the reply by closing. Without this header it may keep the connection
    // open, and the probe then ends at a deadline or at the byte cap.
    if (close) r += "Connection: close\r\n";
    return r + "\r\n";
}

}  // namespace

std::string lan_fallback_prefix() { return setting("LAN_FALLBACK_PREFIX", QStringLiteral("192.168.1.")).toStdString(); }
std::string route_probe_address() { return setting("ROUTE_PROBE_ADDRESS", QStringLiteral("8.8.8.8")).toStdString(); }
std::string fallback_controller_ip() { return setting("FALLBACK_CONTROLLER_IP", QStringLiteral("192.168.4.1")).toStdString(); }
std::string controller_mdns_name() { return setting("CONTROLLER_MDNS_NAME", QStringLiteral("vuvodiv.local")).toStdString(); }
int controller_http_port() { return setting_int("CONTROLLER_HTTP_PORT", 80); }

std::optional<std::string> own_ipv4_address() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    // Connecting a UDP socket only makes the kernel pick a route and a local address, which
    // getsockname then reads. A failure at any step leaves the result empty, and the socket is
    // closed either way.
    if (::inet_pton(AF_INET, route_probe_address().c_str(), &to.sin_addr) == 1 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        char buf[INET_ADDRSTRLEN] = {};
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            ::inet_ntop(AF_INET, &local.sin_addr, buf, sizeof buf))
            out = buf;
    }
    ::close(fd);
    return out;
}

std::optional<std::string> subnet_prefix(const std::string& ip) {
    in_addr a{};
    if (::inet_pton(AF_INET, ip.c_str(), &a) != 1) return std::nullopt;
    // inet_pton has already proved four dotted numbers, so the last dot exists. Keeping it lets
    // callers append just the host number.
    return ip.substr(0, ip.rfind('.') + 1);
}

std::vector<std::string> sweep_addresses(const std::string& prefix, const std::string& skip) {
    std::vector<std::string> out;
    // Leaves out .0, .1 and .255; that makes 253 addresses, or 252 when skip is one of them.
    for (int host = 2; host <= 254; ++host) {
        std::string ip = prefix + std::to_string(host);
        if (ip != skip) out.push_back(std::move(ip));
    }
    return out;
}

std::vector<std::optional<std::string>> probe_all(const std::vector<std::string>& addresses, const ProbeSpec& spec) {
    return probe_all(addresses, spec, {});
}

// Moves each probe from Connecting to Reading to Done in one poll loop on the calling thread, so
// the call blocks until all have ended or the run is stopped. The returned vector matches the
// address list index by index.
std::vector<std::optional<std::string>> probe_all(const std::vector<std::string>& addresses, const ProbeSpec& spec,
                                                  const ProbeEnded& ended) {
    enum State { Connecting, Reading, Done };
    struct Probe {
        int fd = -1;
        // Done is the starting state, so an address that cannot be parsed or connected stays
        // closed and unanswered without further handling.
        State state = Done;
        bool ok = false;  // the bytes count as an answer
        std::string bytes;
        Clock::time_point connect_deadline, idle_deadline, total_deadline;
    };
    std::vector<Probe> probes(addresses.size());
    const StopToken job_stop = this_job_stop();  // inside a job, its stop ends every probe unanswered
    // One common start time: every connect limit counts from here, not from the probe's own
    // connect call.
    const auto start = Clock::now();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Probe& p = probes[i];
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(spec.port));
        if (::inet_pton(AF_INET, addresses[i].c_str(), &to.sin_addr) != 1) continue;
        p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (p.fd < 0) continue;
        p.connect_deadline = after(start, spec.connect_timeout_s);
        const int rc = ::connect(p.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // An immediate success also goes to Connecting. poll then reports the socket writable, and
        // on_connected sends the request for both cases.
        if (rc == 0 || errno == EINPROGRESS) {
            p.state = Connecting;
        } else {
            ::close(p.fd);
            p.fd = -1;
        }
    }
    bool stop = false;
    // Does nothing once stop is set, so the callback is not called again after it has returned
    // true. The index comes from the probe's place in the vector, which must therefore not be
    // resized after this point.
    const auto report = [&](const Probe& p) {
        if (!ended || stop) return;
        const std::size_t i = static_cast<std::size_t>(&p - probes.data());
        stop = ended(i, p.ok ? std::optional<std::string>(p.bytes) : std::nullopt);
    };
    for (const Probe& p : probes)
        if (p.state == Done) report(p);
    // The result is stored before report reads it, and clearing the descriptor keeps a finished
    // probe from being closed twice.
    const auto finish = [&](Probe& p, bool ok) {
        p.ok = ok;
        p.state = Done;
        ::close(p.fd);
        p.fd = -1;
        report(p);
    };
    const auto on_connected = [&](Probe& p) {
        int err = 0;
        socklen_t len = sizeof err;
        // A failed connect also wakes poll, so the socket's pending error decides whether the
        // connection stands.
        if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return finish(p, false);
        const auto now = Clock::now();
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE. A partial send is not resumed but counts as a failure.
        const ssize_t n = ::send(p.fd, spec.request.data(), spec.request.size(), MSG_NOSIGNAL);
        if (n != static_cast<ssize_t>(spec.request.size())) return finish(p, false);
        p.state = Reading;
        // The idle limit moves forward with every piece received; the total limit stays fixed and
        // bounds a peer that trickles bytes.
        p.idle_deadline = after(now, spec.read_timeout_s);
        p.total_deadline = after(now, spec.total_timeout_s);
    };
    std::vector<pollfd> fds;
    std::vector<std::size_t> index;
    char buf[4096];
    for (;;) {
        if (job_stop.stop_requested()) stop = true;
        if (stop) {
            // Decided (or stopped): the probes still open end here without an answer.
            for (Probe& p : probes) {
                if (p.state == Done) continue;
                ::close(p.fd);
                p.fd = -1;
                p.state = Done;
                p.ok = false;
            }
            break;
        }
        fds.clear();
        index.clear();
        auto next = Clock::time_point::max();
        const auto now = Clock::now();
        for (std::size_t i = 0; i < probes.size() && !stop; ++i) {
            Probe& p = probes[i];
            if (p.state == Connecting && now >= p.connect_deadline) finish(p, false);
            // Running out of time while reading still counts as an answer, with whatever has
            // arrived, possibly nothing. Whoever reads the result must judge the bytes.
            if (p.state == Reading && (now >= p.idle_deadline || now >= p.total_deadline)) finish(p, true);
            if (p.state == Done) continue;
            fds.push_back({p.fd, static_cast<short>(p.state == Connecting ? POLLOUT : POLLIN), 0});
            index.push_back(i);
            next = std::min(next, p.state == Connecting ? p.connect_deadline : std::min(p.idle_deadline, p.total_deadline));
        }
        // Goes back to the loop head, where the probes still open are closed.
        if (stop) continue;
        if (fds.empty()) break;
        // At most 50 ms at a time, so a stop is seen soon.
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        // The remaining time was rounded down and raised by 1, so 12.7 ms left gives 13 and poll
        // does not wake just short of the deadline. A time-out or an interrupted poll simply
        // starts the next round.
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait_ms, 0, 50)));
        if (ready <= 0) continue;
        for (std::size_t k = 0; k < fds.size() && !stop; ++k) {
            // Any event counts, including errors and hang-ups; the calls below find out which it
            // was.
            if (!fds[k].revents) continue;
            Probe& p = probes[index[k]];
            if (p.state == Connecting) {
                on_connected(p);
                continue;
            }
            const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) {
                // Closed by the peer: what arrived is the answer. A reset before any byte is none.
                finish(p, n == 0 || !p.bytes.empty());
                continue;
            }
            p.bytes.append(buf, static_cast<std::size_t>(n));
            p.idle_deadline = after(Clock::now(), spec.read_timeout_s);
            // With the default cap of 16384, exactly 16384 bytes are accepted and 16385 are
            // refused. With a cap of 128 and refuse_over_cap off, a first read of 500 bytes is cut
            // to 128 and accepted.
            if (p.bytes.size() >= spec.max_bytes) {
                if (spec.refuse_over_cap && p.bytes.size() > spec.max_bytes) {
                    finish(p, false);
                } else {
                    p.bytes.resize(std::min(p.bytes.size(), spec.max_bytes));
                    finish(p, true);
                }
            }
        }
    }
    std::vector<std::optional<std::string>> out(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (probes[i].ok) out[i] = std::move(probes[i].bytes);
    return out;
}

std::optional<HardwareIdHit> read_hardware_id_reply(const std::string& response_bytes) {
    const std::string text = utf8_dropping_invalid(response_bytes);
    const std::string low = lower(text);
    // Web pages are turned away before any parsing, since another device on the network may answer
    // this path with HTML.
    if (text.find("200 OK") == std::string::npos || low.find("text/html") != std::string::npos ||
        low.find("<script") != std::string::npos)
        return std::nullopt;
    if (text.find("hardware_id") == std::string::npos && text.find("mac") == std::string::npos) return std::nullopt;
    const std::size_t json_start = text.find('{');
    if (json_start == std::string::npos) return std::nullopt;
    try {
        const Json board = parse_json(text.substr(json_start));
        if (!board.is_object()) throw std::runtime_error("the answer is not a JSON object");
        Json mac;
        // The order is the priority: a key that is absent or holds no truthy value is passed over
        // for the next.
        for (const char* key : {"hardware_id", "mac", "mac_address"}) {
            const auto it = board.find(key);
            if (it != board.end() && truthy(*it)) {
                mac = *it;
                break;
            }
        }
        if (!truthy(mac)) return std::nullopt;
        HardwareIdHit hit;
        hit.identity = QString::fromStdString(identity_text(mac)).trimmed().toUpper().toStdString();
        const auto ssid = board.find("ssid");
        hit.ssid = ssid == board.end() ? std::string("Unknown-WLAN") : identity_text(*ssid);
        console_line("🛰️ [RADAR-LOCK] Echte ESP32-C3 MAC erfolgreich im RAM verriegelt: " + hit.identity);
        return hit;
    } catch (const std::exception& e) {
        console_line(std::string("⚠️ [RADAR] JSON-Parser-Schluckauf: ") + e.what());
        return std::nullopt;
    }
}

std::optional<HardwareIdHit> sweep_for_hardware_id(const std::vector<std::string>& addresses) {
    ProbeSpec spec;
    // With "Connection: close" a finished reply normally shows as the peer closing, so the probe
    // need not wait for the read limit.
    spec.request = "GET /api/hardware_id HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    spec.port = controller_http_port();
    // Each answer is read as its probe ends (an accepted one reports its lock then). The lowest host
    // with a hit wins: it is known once it and every host below it have ended.
    std::vector<std::optional<HardwareIdHit>> hits(addresses.size());
    std::vector<char> done(addresses.size(), 0);
    std::size_t lowest_open = 0;
    std::optional<HardwareIdHit> first;
    // The callback runs inside probe_all on this thread, so hits, done and first need no lock.
    probe_all(addresses, spec, [&](std::size_t i, const std::optional<std::string>& answer) {
        if (answer) hits[i] = read_hardware_id_reply(*answer);
        done[i] = 1;
        // Moves only forward over probes that have ended. If index 3 hits first while 0 is open,
        // nothing is decided; once 0, 1 and 2 have ended without a hit, index 3 wins and returning
        // true stops the run.
        for (; lowest_open < done.size() && done[lowest_open]; ++lowest_open) {
            if (hits[lowest_open]) {
                first = std::move(hits[lowest_open]);
                first->ip = addresses[lowest_open];
                return true;
            }
        }
        return false;
    });
    return first;
}

std::optional<std::string> sweep_for_telemetry(const std::vector<std::string>& addresses, double timeout_s) {
    ProbeSpec spec;
    spec.request = telemetry_request("localhost", false);
    spec.port = controller_http_port();
    spec.connect_timeout_s = timeout_s;
    spec.read_timeout_s = timeout_s;
    // This limit starts after connecting, so with the default a probe takes about 60 ms at most:
    // 30 to connect and 30 to read.
    spec.total_timeout_s = timeout_s;
    spec.max_bytes = 128;
    spec.refuse_over_cap = false;
    const auto answers = probe_all(addresses, spec);
    // Scans in list order after all probes have ended; the 128 bytes searched include the status
    // line and headers.
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i] && answers[i]->find(TELEMETRY_MARKER) != std::string::npos) return addresses[i];
    return std::nullopt;
}

std::optional<std::string> sweep_for_telemetry_http(const std::vector<std::string>& addresses) {
    ProbeSpec spec;
    spec.request = telemetry_request("localhost", true);
    spec.port = controller_http_port();
    spec.connect_timeout_s = 0.2;
    spec.read_timeout_s = 0.2;
    spec.total_timeout_s = 0.4;
    const auto answers = probe_all(addresses, spec);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!answers[i]) continue;
        const std::string& a = *answers[i];
        const std::size_t body = a.find("\r\n\r\n");
        // rfind with position 0 tests only the start of the text, so a 200 further inside the
        // reply does not count.
        if (a.rfind("HTTP/1.1 200", 0) != 0 && a.rfind("HTTP/1.0 200", 0) != 0) continue;
        // The search begins at the blank line, so a marker in the headers does not match, and a
        // reply without that line is passed over.
        if (body != std::string::npos && a.find(TELEMETRY_MARKER, body) != std::string::npos) return addresses[i];
    }
    return std::nullopt;
}

}  // namespace rc
