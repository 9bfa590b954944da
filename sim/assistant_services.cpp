/*
 * Runs small HTTP servers inside the calling process that answer like a text-generating service
 * and a speech recogniser. The base class binds a free port and listens on a thread of its own;
 * each service registers its handler in the constructor and only then starts listening. Handlers
 * run on server threads, record every request and answer with the reply prepared beforehand, or
 * with a day worked out from the wish in the request. Recorded requests and prepared replies are
 * shared with the calling thread under a mutex. Shutting down must first release replies that are
 * being held or trickled, because stopping waits for the listening thread.
 */
#include "sim/assistant_services.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <thread>

namespace rc::test {

// Holds the listening thread. It must be joined before this is destroyed, since destroying a
// joinable std::thread ends the program; stop() does that.
struct LoopbackHttp::Runner {
    std::thread thread;
};

LoopbackHttp::LoopbackHttp(const std::string& host)
    : server_(std::make_unique<httplib::Server>()), host_(host), runner_(std::make_unique<Runner>()) {}

// Call this after the routes are registered, because server threads read them without a lock.
// Binding comes first so that the port is known on return, and the loop waits until the server
// really runs, so a request or a stop() right after start() meets a live server.
void LoopbackHttp::start() {
    port_ = server_->bind_to_any_port(host_);
    if (port_ <= 0) throw std::runtime_error("cannot bind " + host_);
    runner_->thread = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackHttp::~LoopbackHttp() { stop(); }

void LoopbackHttp::stop() {
    // Set before the server is stopped so that a trickling reply leaves its loop at the next
    // blank. Otherwise the join below could wait for the rest of its minute.
    stopping_ = true;
    server_->stop();
    // After the first join the thread is no longer joinable, so a second stop(), such as the one
    // from the destructor, passes over this.
    if (runner_->thread.joinable()) runner_->thread.join();
}

void LoopbackHttp::trickle(bool on) { trickle_ = on; }

// Returns true when it has taken over the reply, and the handler must then return at once. The
// blanks are sent after the handler has returned, so the handler's lock is not held meanwhile.
bool LoopbackHttp::trickle_reply(httplib::Response& res) {
    if (!trickle_.load()) return false;
    res.status = 200;
    res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
        // 300 blanks at 200 ms make about a minute. Blanks may precede JSON, so the client sees a
        // valid answer that never gets to its content; a timeout that restarts with each byte does
        // not end it.
        for (int i = 0; i < 300 && !stopping_.load(); ++i) {
            if (!sink.write(" ", 1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        sink.done();
        return true;
    });
    return true;
}

std::string LoopbackHttp::base_url() const { return "http://" + host_ + ":" + std::to_string(port_); }

FakeAiService::FakeAiService(const std::string& host) : LoopbackHttp(host) {
    server_->Post(R"(/v1beta/models/fake-model:generateContent)", [this](const httplib::Request& req,
                                                                         httplib::Response& res) {
        int status, delay;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before any decision about the reply, so trickled requests appear in
            // requests() too.
            requests_.push_back({req.body, req.get_param_value("key"), req.get_header_value("Content-Type")});
            if (trickle_reply(res)) return;
            status = status_;
            body = body_;
            delay = delay_ms_;
            // In this mode the prepared status and body are overridden, but the prepared delay
            // still applies.
            if (answer_wishes_) {
                std::string wish;
                try {
                    const auto request = nlohmann::json::parse(req.body);
                    for (const auto& part : request.at("contents").at(0).at("parts")) {
                        const std::string text = part.value("text", "");
                        // The wish is the text after the 12 characters of this prefix; if several
                        // parts have it, the last counts. A body that cannot be read leaves the
                        // wish empty, which leads to the service's own day.
                        if (text.rfind("User input: ", 0) == 0) wish = text.substr(12);
                    }
                } catch (const std::exception&) {
                }
                status = 200;
                body = candidate(day_for_wish(wish));
            }
        }
        // Sleeps outside the lock, so a slow reply does not block other requests or the calling
        // thread's access to the lists.
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        res.status = status;
        res.set_content(body, "application/json");
    });
    start();
}

void FakeAiService::reply(int status, std::string body, int delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
    delay_ms_ = delay_ms;
}

std::string FakeAiService::candidate(const std::string& text) {
    // The JSON library reads braces holding only key and value pairs as an object and other lists
    // as an array. The extra pair around the single candidate and the single part makes them
    // one-element arrays, so the braces cannot be thinned out. The text may itself be JSON, which
    // then travels as an escaped string.
    nlohmann::json reply = {{"candidates", {{{"content", {{"parts", {{{"text", text}}}}, {"role", "model"}}}}}}};
    return reply.dump();
}

void FakeAiService::answer_wishes() {
    std::lock_guard<std::mutex> lock(mutex_);
    // reply() does not clear this, so later prepared bodies stay overridden.
    answer_wishes_ = true;
}

namespace {

struct Point {
    int minute;
    std::array<int, 5> bright;
};

// The stand-in's own day: dawn, a bright blue-white noon, dusk and night.
const std::vector<Point> kOwnDay = {{420, {0, 0, 0, 0, 0}},
                                    {540, {40, 60, 50, 20, 10}},
                                    {780, {90, 100, 85, 60, 40}},
                                    {1140, {30, 60, 40, 10, 5}},
                                    {1260, {0, 8, 0, 0, 0}}};

// Channels: cool white, warm white, red, green, blue.
std::array<int, 5> mix(int minute, int level) {
    static constexpr std::array<double, 5> warm = {0.5, 1.0, 0.8, 0.3, 0.4};
    static constexpr std::array<double, 5> day = {1.0, 0.85, 0.6, 0.5, 0.9};
    // Before 10:00 and from 18:00 the warm weights apply. Level 80 gives 40, 80, 64, 24, 32 at
    // 20:00 but 80, 68, 48, 40, 72 at noon.
    const auto& w = minute < 600 || minute >= 1080 ? warm : day;
    std::array<int, 5> out{};
    for (std::size_t i = 0; i < 5; ++i) out[i] = static_cast<int>(std::lround(level * w[i]));
    return out;
}

std::string lower_ascii(std::string s) {
    // The unsigned char keeps bytes of UTF-8 letters from reaching tolower() as negative numbers,
    // which it does not accept.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// One clause of a wish ("abends 21 Uhr aus") as a minute and a level, when it names both.
std::optional<std::pair<int, int>> read_clause(std::string clause) {
    static const std::regex percent(R"((\d{1,3})\s*%)");
    static const std::regex clock(R"((^|[^\d])(\d{1,2})(?:[:.](\d{2}))?\s*(uhr|h\b|am\b|pm\b|a\.m\.|p\.m\.)?)");
    static const std::regex off(R"(\b(aus|off|dunkel|dark|dim to 0)\b)");
    static const std::regex full(R"(\b(voll|full|max|maximum)\b)");
    // Times of the day a wish may name instead of an hour, in the order they are tried
    // ("nachmittag" before "mittag"); the flag tells that a bare hour means the afternoon.
    static const std::vector<std::tuple<std::regex, int, bool>> words = {
        {std::regex(R"(mitternacht|midnight)"), 0, false},
        {std::regex(R"(sonnenaufgang|sunrise)"), 7 * 60, false},
        {std::regex(R"(sonnenuntergang|sunset)"), 20 * 60, true},
        {std::regex(R"(nachmittag|afternoon)"), 15 * 60, true},
        {std::regex(R"(vormittag|forenoon|late morning)"), 10 * 60, false},
        {std::regex(R"(mittag|noon|midday)"), 12 * 60, false},
        {std::regex(R"(morgen|fr(ü|ue)h|morning)"), 8 * 60, false},
        {std::regex(R"(abend|evening)"), 19 * 60, true},
        {std::regex(R"(nacht|night)"), 22 * 60, true},
    };
    clause = lower_ascii(clause);
    std::optional<int> level;
    std::smatch m;
    if (std::regex_search(clause, m, percent)) {
        level = std::min(100, std::stoi(m[1]));
        // The percentage is cut out so that its digits are not taken for an hour: "20% abends"
        // means level 20 at 19:00, not 20:00. A number also takes precedence over words such as
        // "aus" or "voll".
        clause = m.prefix().str() + " " + m.suffix().str();
    } else if (std::regex_search(clause, off)) {
        level = 0;
    } else if (std::regex_search(clause, full)) {
        level = 100;
    }
    std::optional<int> minute;
    bool afternoon = false;
    for (const auto& [re, at, later] : words)
        if (std::regex_search(clause, re)) {
            minute = at;
            afternoon = later;
            break;
        }
    // An hour in digits replaces the time set by a word, while the word still tells the half of
    // the day: "abends 9 uhr" gives 21:00, minute 1260. "12 am" becomes 0 and "7 pm" 19. An
    // impossible time such as 25 is ignored and leaves the word's minute in place.
    if (std::regex_search(clause, m, clock)) {
        int hour = std::stoi(m[2]);
        const int min = m[3].matched ? std::stoi(m[3]) : 0;
        const std::string unit = m[4].str();
        if (unit.rfind("p", 0) == 0 && hour < 12) hour += 12;
        else if (unit.rfind("a", 0) == 0 && hour == 12) hour = 0;
        else if (unit.empty() || unit == "uhr" || unit == "h")
            if (afternoon && hour < 12) hour += 12;
        if (hour <= 23 && min <= 59) minute = hour * 60 + min;
    }
    // A clause that names only a time or only a level is dropped.
    if (!minute || !level) return std::nullopt;
    return std::pair{*minute, *level};
}

}  // namespace

std::string FakeAiService::day_for_wish(const std::string& wish) {
    // Clauses end at a comma, a semicolon, a full stop before a blank, or "und", "and", "dann", "then".
    static const std::regex split(R"(\s*(?:[,;]|\.\s|\bund\b|\band\b|\bdann\b|\bthen\b)\s*)", std::regex::icase);
    std::map<int, int> anchors;  // minute -> level; a later clause for the same minute wins
    // The -1 selects the pieces between the separators. "mittags 80%, abends 21 Uhr aus" gives the
    // anchors 720 with 80 and 1260 with 0.
    for (std::sregex_token_iterator it(wish.begin(), wish.end(), split, -1), end; it != end; ++it)
        if (const auto a = read_clause(*it)) anchors[a->first] = a->second;

    std::vector<Point> day;
    if (anchors.empty()) {
        day = kOwnDay;
    } else {
        const int first = anchors.begin()->first, last = anchors.rbegin()->first;
        // The own day fills in before the first and after the last anchor. The strict comparisons
        // avoid a second point for the same minute, and as the map is sorted the result is in time
        // order without sorting.
        for (const Point& p : kOwnDay)
            if (p.minute < first) day.push_back(p);
        for (const auto& [minute, level] : anchors) day.push_back({minute, mix(minute, level)});
        // A wish that ends with the light off stays off. Without this test "aus" at 20:00 would be
        // followed by the own day's 8 % warm white at 21:00.
        if (anchors.rbegin()->second > 0)
            for (const Point& p : kOwnDay)
                if (p.minute > last) day.push_back(p);
    }
    nlohmann::json out = nlohmann::json::array();
    for (const Point& p : day) out.push_back({{"min", p.minute}, {"bright", p.bright}});
    return out.dump();
}

std::vector<FakeAiService::Request> FakeAiService::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, since a handler may append while the caller is still
    // reading.
    return requests_;
}

namespace {

// STREAMINFO: after "fLaC" a 4-byte block header (type 0), then min/max block size (2+2),
// min/max frame size (3+3), 20 bits sample rate, 3 bits channels, 5 bits depth, 36 bits samples.
bool read_streaminfo(const std::string& b, unsigned* rate, unsigned long long* samples) {
    // 42 bytes are the marker, the block header and the 34-byte STREAMINFO. The mask drops the top
    // bit, which only marks the last metadata block. On failure the outputs are left untouched.
    if (b.size() < 42 || b.compare(0, 4, "fLaC") != 0 || (static_cast<unsigned char>(b[4]) & 0x7F) != 0) return false;
    auto byte = [&](std::size_t i) { return static_cast<unsigned long long>(static_cast<unsigned char>(b[i])); };
    // Skips the 8 leading bytes and the 10 bytes of block and frame sizes. The fields are not
    // byte-aligned: a rate of 16000 (0x3E80) is stored as 03, E8 and the upper half of the next
    // byte.
    const std::size_t s = 8 + 10;
    *rate = static_cast<unsigned>((byte(s) << 12) | (byte(s + 1) << 4) | (byte(s + 2) >> 4));
    *samples = ((byte(s + 3) & 0x0F) << 32) | (byte(s + 4) << 24) | (byte(s + 5) << 16) | (byte(s + 6) << 8) |
               byte(s + 7);
    return true;
}

}  // namespace

FakeSpeechService::FakeSpeechService(std::string key, const std::string& host)
    : LoopbackHttp(host), key_(std::move(key)) {
    server_->Post("/speech-api/v2/recognize", [this](const httplib::Request& req, httplib::Response& res) {
        Request r;
        r.lang = req.get_param_value("lang");
        r.key = req.get_param_value("key");
        r.content_type = req.get_header_value("Content-Type");
        r.flac = read_streaminfo(req.body, &r.sample_rate, &r.samples);
        // A unique_lock is needed because the wait below gives up the mutex while a request is
        // held; hold(), waiting() and the reply setters can work meanwhile.
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(r);
        if (trickle_reply(res)) return;
        ++waiting_;
        // Goes on after 60 seconds even if nobody releases it. When nothing is held it returns
        // without giving up the lock, so waiting() never counts such a request.
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return !held_; });
        --waiting_;
        // Checked after the wait, so unacceptable requests are listed and held as well. The reply
        // is also read only now: one set during the hold is the one sent.
        if (r.key != key_ || r.lang != "de-DE" || !r.flac) {
            res.status = 403;
            return;
        }
        res.status = status_;
        res.set_content(body_, "application/json; charset=utf-8");
    });
    // Sets a reply before the server starts, so the first request finds one.
    reply_nothing();
    start();
}

FakeSpeechService::~FakeSpeechService() {
    // Wakes the held handlers first, as stop() would otherwise wait for them. Stopping here and
    // not only in the base destructor matters because this class's members, which the handler
    // uses, are gone by the time that one runs.
    hold(false);
    stop();
}

void FakeSpeechService::reply_transcript(const std::string& text) {
    nlohmann::json best = {{"result", {{{"alternative", {{{"transcript", text}, {"confidence", 0.93}},
                                                          {{"transcript", text + " nicht"}}}},
                                        {"final", true}}}},
                           {"result_index", 0}};
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 200;
    // The body is two JSON documents on separate lines, an empty result and then the real one, so
    // it cannot be parsed as one. The wanted transcript is the first alternative and the only one
    // with a confidence.
    body_ = "{\"result\":[]}\n" + best.dump() + "\n";
}

void FakeSpeechService::reply_nothing() {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 200;
    body_ = "{\"result\":[]}\n";
}

void FakeSpeechService::reply_error(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reaches only requests with the right key, language and FLAC data; others get 403 whatever is
    // set here.
    status_ = status;
    body_ = "error";
}

void FakeSpeechService::hold(bool on) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = on;
    }
    // Notifies after the lock is released, so woken handlers can take it at once, and wakes all of
    // them because several requests may be held.
    released_.notify_all();
}

std::vector<FakeSpeechService::Request> FakeSpeechService::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int FakeSpeechService::waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

}  // namespace rc::test
