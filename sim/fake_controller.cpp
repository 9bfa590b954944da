/*
 * Plays a reef controller on the network: a small HTTP server and a UDP receiver, each with a
 * polling thread, that record what arrives. A connection is accepted, handed to a job of its own,
 * read by serve(), answered from the scripted replies or else from a small model of the
 * controller's templates and clock, then recorded and reported to the callback. mutex_ guards the
 * scripts, records, callbacks and template state, and changed_ wakes the waiting tests. The loops
 * and waits look at stop_ at short intervals, which is how stop() gets the threads and jobs to
 * end.
 */
#include "sim/fake_controller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "common/jobs.h"

namespace rc::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Writes everything unless the peer goes away or the fake stops.
bool write_all(int fd, const std::string& data, const std::atomic<bool>& stop) {
    std::size_t off = 0;
    while (off < data.size() && !stop.load()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        // MSG_NOSIGNAL makes a send to a closed connection return an error here; without it
        // SIGPIPE could end the whole process.
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return off == data.size();
}

// Waits without busy looping; true when the fake was stopped meanwhile.
bool wait_or_stop(int ms, const std::atomic<bool>& stop) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (stop.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stop.load();
}

}  // namespace

FakeReply FakeReply::json(int status, std::string body, int delay_ms) {
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    r.delay_ms = delay_ms;
    return r;
}
FakeReply FakeReply::text(int status, std::string body, std::string content_type, int delay_ms) {
    FakeReply r = json(status, std::move(body), delay_ms);
    r.content_type = std::move(content_type);
    return r;
}
FakeReply FakeReply::silent() {
    FakeReply r;
    r.kind = Silent;
    return r;
}
FakeReply FakeReply::raw_bytes(std::string bytes) {
    FakeReply r;
    r.kind = Raw;
    r.raw = std::move(bytes);
    return r;
}
FakeReply FakeReply::endless() {
    FakeReply r;
    r.kind = Endless;
    return r;
}

// Finds a header whatever its case and returns the first match, or "" when there is none. The
// search starts after the first line break, so the request line is never taken for a header.
// Example: for "Content-Length" the wanted prefix has 15 characters, so the line "Content-Length:
// 12" leaves " 12", and "12" once the leading space is gone.
std::string RecordedRequest::header(const std::string& name) const {
    const std::string want = lower(name) + ":";
    std::size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (lower(line.substr(0, want.size())) == want) {
            std::string v = line.substr(want.size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
        // The head is stored without its closing blank line, so the last header has no line break
        // after it; pos becomes npos and the loop ends.
        pos = end;
    }
    return {};
}

// Binds the sockets first and starts the threads on them afterwards. ok_ is set at the very end,
// so an early return leaves the reason in error_ instead. A negative udp_port means no UDP side at
// all.
FakeController::FakeController(Options options) : options_(std::move(options)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, options_.host.c_str(), &addr.sin_addr) != 1) {
        error_ = "not an IPv4 address: " + options_.host;
        return;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a new fake take a fixed port again while old connections on it are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    addr.sin_port = htons(static_cast<uint16_t>(options_.http_port));
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
        error_ = std::string("HTTP socket: ") + std::strerror(errno);
        return;
    }
    // With http_port 0 the system picks a free port, so the real number has to be read back from
    // the socket.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    http_port_ = ntohs(addr.sin_port);
    if (options_.udp_port >= 0) {
        udp_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // addr still holds the host from the HTTP socket; only the port changes.
        addr.sin_port = htons(static_cast<uint16_t>(options_.udp_port));
        if (::bind(udp_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            error_ = std::string("UDP socket: ") + std::strerror(errno);
            return;
        }
        len = sizeof addr;
        ::getsockname(udp_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        udp_port_ = ntohs(addr.sin_port);
        udp_thread_ = std::thread([this] { udp_loop(); });
    }
    accept_thread_ = std::thread([this] { accept_loop(); });
    ok_ = true;
}

FakeController::~FakeController() {
    // The loops poll these descriptors, so the threads must have ended before the numbers are
    // closed and can be given out again.
    stop();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (udp_fd_ >= 0) ::close(udp_fd_);
}

// May be called more than once: joined threads are no longer joinable and a second reset() does
// nothing. The accept thread is joined before connections_ is reset because accept_loop() starts
// its jobs there. The records stay readable afterwards.
void FakeController::stop() {
    stop_.store(true);
    if (accept_thread_.joinable()) accept_thread_.join();
    if (udp_thread_.joinable()) udp_thread_.join();
    connections_.reset();  // waits for every connection (each ends once stop_ is seen)
}

std::string FakeController::address() const {
    return http_port_ == 80 ? options_.host : options_.host + ":" + std::to_string(http_port_);
}

// Sets the lasting answer for a method and path, replacing an earlier one. Give the path without a
// query, since reply_for() cuts the query off before it looks here.
void FakeController::script(const std::string& method, const std::string& path, FakeReply reply) {
    std::lock_guard lock(mutex_);
    standing_[method + " " + path] = std::move(reply);
}

// Queues an answer for one request. Several for the same path are used in the order they were
// added, ahead of a standing one.
void FakeController::script_once(const std::string& method, const std::string& path, FakeReply reply) {
    std::lock_guard lock(mutex_);
    once_[method + " " + path].push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeController::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares the full recorded path, query included: a request for "/api/telemetry?x=1" is not found
// under "/api/telemetry", although it gets that path's reply. The lock is taken inside requests().
std::vector<RecordedRequest> FakeController::requests_to(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<std::string> FakeController::datagrams() const {
    std::lock_guard lock(mutex_);
    return datagrams_;
}

void FakeController::clear_records() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    datagrams_.clear();
}

// n is the total recorded since the start or the last clear_records(), so requests that came
// before the call count too. False when the time runs out first.
bool FakeController::wait_for_requests(std::size_t n, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= n; });
}

bool FakeController::wait_for_datagrams(std::size_t n, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return datagrams_.size() >= n; });
}

// The function runs on the connection's job, so calls for parallel requests can overlap. An empty
// function turns the reports off.
void FakeController::on_request(std::function<void(const RecordedRequest&)> fn) {
    std::lock_guard lock(mutex_);
    on_request_ = std::move(fn);
}

void FakeController::on_datagram(std::function<void(const std::string&)> fn) {
    std::lock_guard lock(mutex_);
    on_datagram_ = std::move(fn);
}

void FakeController::accept_loop() {
    while (!stop_.load()) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 50 ms limit lets the loop see stop_ even when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A job per connection keeps a silent, delayed or held answer from blocking other clients.
        // The job owns fd and closes it once serve() returns.
        rc::start_job(QStringLiteral("Controller link"), *connections_, [this, fd](const rc::StopToken&, const rc::JobProgress&) {
            serve(fd);
            ::close(fd);
        });
    }
}

void FakeController::udp_loop() {
    // Large enough for the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut
    // short.
    char buf[65536];
    while (!stop_.load()) {
        pollfd p{udp_fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(udp_fd_, buf, sizeof buf, 0);
        // A length of 0 is a valid, empty datagram and is recorded like the others.
        if (n < 0) continue;
        std::string datagram(buf, static_cast<std::size_t>(n));
        std::function<void(const std::string&)> cb;
        {
            std::lock_guard lock(mutex_);
            datagrams_.push_back(datagram);
            // The callback is copied under the lock but called after it is released, so it may
            // call datagrams() or the other locking methods itself. Waiters are woken first, so a
            // test can go on before the callback has finished.
            cb = on_datagram_;
        }
        changed_.notify_all();
        if (cb) cb(datagram);
    }
}

namespace {

// The controller's clock after a sync, as MicroPython's RTC reads it back: year, month, day,
// weekday (0 = Monday), hour, minute, second, subseconds. The full payload carries the local date
// and time; the reduced form only "timestamp" (taken as the clock's own time). Empty when the body
// names no time.
std::string rtc_after_sync(const std::string& body) {
    try {
        const nlohmann::json j = nlohmann::json::parse(body);
        if (!j.is_object()) return {};
        int y, mo, d, h, mi, s;
        // The full date wins when the body has both forms.
        if (j.contains("year") && j.contains("month") && j.contains("day") && j.contains("hour") && j.contains("minute")) {
            y = j.at("year").get<int>();
            mo = j.at("month").get<int>();
            d = j.at("day").get<int>();
            h = j.at("hour").get<int>();
            mi = j.at("minute").get<int>();
            s = j.value("second", 0);
        } else if (j.contains("timestamp") && j.at("timestamp").is_number()) {
            // Splits the seconds into a whole day and the rest. Example: 86400 is day 1 with
            // nothing left, 1970-01-02, a Friday, and gives [1970,1,2,4,0,0,0,0].
            const auto t = std::chrono::sys_seconds(std::chrono::seconds(j.at("timestamp").get<long long>()));
            const auto day = std::chrono::floor<std::chrono::days>(t);
            const std::chrono::year_month_day ymd(day);
            const std::chrono::hh_mm_ss hms(t - day);
            y = int(ymd.year());
            mo = int(unsigned(ymd.month()));
            d = int(unsigned(ymd.day()));
            h = int(hms.hours().count());
            mi = int(hms.minutes().count());
            s = int(hms.seconds().count());
        } else {
            return {};
        }
        const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(unsigned(mo)),
                                               std::chrono::day(unsigned(d))};
        // A date that does not exist, such as 30 February, counts as no time; the weekday below
        // needs a real date.
        if (!date.ok()) return {};
        const unsigned iso = std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding();  // 1 = Monday
        return nlohmann::json::array({y, mo, d, iso - 1, h, mi, s, 0}).dump(-1);
    } catch (const std::exception&) {
        return {};
    }
}

// The "profile_name" of an uploaded template; "" when the body is not a JSON object or the name is
// missing or not a string.
std::string profile_name_of(const std::string& body) {
    try {
        const nlohmann::json j = nlohmann::json::parse(body);
        if (j.is_object() && j.contains("profile_name") && j.at("profile_name").is_string())
            return j.at("profile_name").get<std::string>();
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

// Behaves like a controller with a memory: uploads, activation and deletion change templates_ and
// active_, and the template list shows the result. It reads and changes them without locking,
// because reply_for() calls it with mutex_ held; nothing in here may take that lock again.
FakeReply FakeController::default_reply(const std::string& method, const std::string& path, const std::string& body) {
    const std::string key = method + " " + path;
    const FakeReply ok = FakeReply::json(200, "{\"status\": \"ok\"}");
    if (key == "GET /api/hardware_id")
        return FakeReply::json(200, "{\"hardware_id\": \"" + options_.hardware_id + "\", \"ssid\": \"" + options_.ssid + "\"}");
    if (key == "GET /api/telemetry")
        return FakeReply::json(200, "{\"vuvodiv_telemetry\": 1, \"temp_c\": 38.0, \"rssi\": -54, \"uptime_s\": 4711}");
    if (key == "GET /api/templates") {
        // "active" is null, not "", while no template is active.
        const nlohmann::json list = {{"templates", templates_},
                                     {"active", active_.empty() ? nlohmann::json() : nlohmann::json(active_)}};
        return FakeReply::json(200, list.dump(-1, ' ', false));
    }
    if (key == "POST /api/sync_time") {
        std::string rtc = rtc_after_sync(body);
        // A body without a usable time still gets a well-formed answer, with this fixed clock
        // value.
        if (rtc.empty()) rtc = "[2026, 4, 7, 1, 9, 5, 3, 0]";
        return FakeReply::json(200, "{\"status\": \"ok\", \"rtc\": " + rtc + "}");
    }
    if (key == "POST /api/presets") {
        // An upload is kept under its profile name (a newer one of the same name replaces it).
        const std::string name = profile_name_of(body);
        // An upload without a name is acknowledged too but leaves the list as it was.
        if (!name.empty() && std::find(templates_.begin(), templates_.end(), name) == templates_.end())
            templates_.push_back(name);
        return ok;
    }
    if (key == "POST /api/set_active_template") {
        try {
            const nlohmann::json j = nlohmann::json::parse(body);
            // A missing or non-string "template" throws and ends in the 400 below, while a name
            // that was never uploaded gives 404. In both cases active_ keeps its value.
            const std::string name = j.at("template").get<std::string>();
            if (std::find(templates_.begin(), templates_.end(), name) == templates_.end())
                return FakeReply::json(404, "{\"message\": \"unknown_template\"}");
            active_ = name;
        } catch (const std::exception&) {
            return FakeReply::json(400, "{\"message\": \"bad_request\"}");
        }
        return ok;
    }
    if (key == "DELETE /api/delete_active_template") {
        // The list must be cleaned first, as active_ still supplies the name to remove.
        templates_.erase(std::remove(templates_.begin(), templates_.end(), active_), templates_.end());
        active_.clear();
        return ok;
    }
    if (key == "POST /api/live_control" || key == "DELETE /api/delete_schedule" || key == "GET /api/reset") return ok;
    return FakeReply::json(404, "{\"error\": \"not_found\"}");
}

// Picks the answer in a fixed order: the next one-time reply, then the standing one, then the
// built-in behaviour. A scripted reply bypasses default_reply(), so a scripted upload does not
// change the template list.
FakeReply FakeController::reply_for(const std::string& method, const std::string& path, const std::string& body) {
    const std::string bare = path.substr(0, path.find('?'));
    const std::string key = method + " " + bare;
    std::lock_guard lock(mutex_);
    // A used-up queue stays in the map, so finding the key is not enough; the queue must also hold
    // something.
    if (auto it = once_.find(key); it != once_.end() && !it->second.empty()) {
        FakeReply r = std::move(it->second.front());
        it->second.pop_front();
        return r;
    }
    if (auto it = standing_.find(key); it != standing_.end()) return it->second;
    return default_reply(method, bare, body);
}

void FakeController::hold(int fd) {
    // Keeps the connection open until the client gives up or the fake stops.
    char buf[512];
    while (!stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        // Whatever the client still sends is read and dropped; a result of 0 or less means it
        // closed the connection or the connection failed.
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
}

// Handles one request per connection: reads it, chooses the reply, records the request, calls the
// callback and then sends. A body that stays incomplete until the client closes or 10 s have
// passed is still handled with the bytes that came.
void FakeController::serve(int fd) {
    // Read the head, then as many body bytes as Content-Length says.
    std::string raw;
    char buf[4096];
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::size_t head_end = std::string::npos;
    std::size_t want = 0;
    while (!stop_.load() && Clock::now() < deadline) {
        // The 4 is the blank line "\r\n\r\n". With the head ending at 100 and a Content-Length of
        // 20, the request is complete at 124 bytes.
        if (head_end != std::string::npos && raw.size() >= head_end + 4 + want) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
        if (head_end == std::string::npos) {
            // Searches everything read so far, because the blank line can be split between two
            // reads.
            head_end = raw.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                // A temporary record, used for the case-blind header lookup.
                RecordedRequest probe;
                probe.head = raw.substr(0, head_end);
                const std::string cl = probe.header("Content-Length");
                want = cl.empty() ? 0 : static_cast<std::size_t>(std::stoul(cl));
            }
        }
    }
    // A client that connects and leaves without a full head is not recorded and gets no answer.
    if (head_end == std::string::npos) return;

    RecordedRequest req;
    req.raw = raw;
    req.head = raw.substr(0, head_end);
    req.body = raw.substr(head_end + 4);
    const std::string line = req.head.substr(0, req.head.find("\r\n"));
    const std::size_t sp1 = line.find(' ');
    // For "GET /api/telemetry HTTP/1.1" the spaces are at 3 and 18, which makes the path the 14
    // characters between them.
    const std::size_t sp2 = line.find(' ', sp1 + 1);
    req.method = line.substr(0, sp1);
    req.path = sp1 == std::string::npos ? std::string() : line.substr(sp1 + 1, sp2 - sp1 - 1);

    // Chosen before the request is recorded, so when wait_for_requests() returns, an upload
    // already shows in the template state, and a script added after that no longer affects this
    // request.
    const FakeReply reply = reply_for(req.method, req.path, req.body);
    std::function<void(const RecordedRequest&)> cb;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
        cb = on_request_;
    }
    changed_.notify_all();
    // Runs without the lock and before the answer goes out, so a slow callback delays the client.
    if (cb) cb(req);

    if (reply.delay_ms > 0 && wait_or_stop(reply.delay_ms, stop_)) return;
    switch (reply.kind) {
    case FakeReply::Silent:
        hold(fd);
        return;
    case FakeReply::Raw:
        write_all(fd, reply.raw, stop_);
        if (reply.hold_open) hold(fd);
        return;
    case FakeReply::Endless: {
        // There is no Content-Length and the JSON string is never closed, so the client cannot
        // tell where the body ends; it grows by 256 bytes about every 5 ms until the client leaves
        // or the fake stops.
        if (!write_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"hardware_id\": \"", stop_)) return;
        const std::string chunk(256, 'A');
        while (!stop_.load() && write_all(fd, chunk, stop_)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    case FakeReply::Answer: {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        out += "Content-Type: " + reply.content_type + "\r\n";
        out += "Connection: close\r\n";
        if (reply.chunked) {
            out += "Transfer-Encoding: chunked\r\n\r\n";
            char size[32];
            // The body goes out as a single chunk, its size in hex as HTTP wants it: 300 bytes
            // give "12c".
            std::snprintf(size, sizeof size, "%zx\r\n", reply.body.size());
            out += size + reply.body + "\r\n0\r\n\r\n";
        } else {
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        }
        std::size_t sent = 0;
        // While the flag held_until points to is false, the answer, headers included, goes out one
        // byte about every 100 ms. Once it turns true, the rest follows in one go from `sent`.
        // Without a held_until the loop is skipped.
        while (reply.held_until && !reply.held_until->load() && sent < out.size() && !stop_.load()) {
            if (!write_all(fd, out.substr(sent, 1), stop_)) return;
            ++sent;
            for (int i = 0; i < 10 && !reply.held_until->load() && !stop_.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        write_all(fd, out.substr(sent), stop_);
        // A held connection stays open after the complete answer; otherwise closing the sending
        // side tells the client that nothing more follows.
        if (reply.hold_open) hold(fd);
        else ::shutdown(fd, SHUT_WR);
        return;
    }
    }
}

}  // namespace rc::test
