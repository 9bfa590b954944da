/*
 * Prepares the body that sets the board's clock, reads the board's answer back as display text,
 * and parses a time typed by hand. The summer-time flag is worked out from the date and time as
 * given, whatever zone the PC is in. Bad input comes back as a result kind or an empty optional,
 * not as an exception.
 */
#include "link/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <stdexcept>

#include "common/numbers.h"

namespace rc {

namespace {

// The last Sunday on or before the 31st of the month, as a naive date and time.
QDateTime last_sunday(int year, int month, int hour) {
    const QDate d31(year, month, 31);
    const int weekday = d31.dayOfWeek() - 1;  // Monday 0 .. Sunday 6
    // Steps back from the 31st to Sunday: 31 October 2024 is a Thursday (3), so four days go and
    // the 27th remains. If the 31st is itself a Sunday, the modulo makes it zero days.
    return QDateTime(d31.addDays(-((weekday + 1) % 7)), QTime(hour, 0), Qt::UTC);
}

std::string two(long long v) {
    std::string s = std::to_string(v);
    return v >= 0 && v < 10 ? "0" + s : s;
}

}  // namespace

bool is_central_european_dst(const QDate& date, const QTime& time) {
    const QDateTime dt(date, time, Qt::UTC);  // wall-clock value, compared as it is
    // Both sides carry the UTC label, so no zone shift enters the comparison. In October the
    // repeated hour from 02:00 to 03:00 counts as summer time on both passes.
    return last_sunday(date.year(), 3, 2) <= dt && dt < last_sunday(date.year(), 10, 3);
}

Json time_sync_payload(const QDate& date, const QTime& time) {
    Json p = Json::object();
    p["cmd"] = "sync_time";
    // Unlike is_dst, the timestamp follows the PC's own zone, so the two can disagree on a PC set
    // outside central Europe.
    p["timestamp"] = QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    p["year"] = date.year();
    p["month"] = date.month();
    p["day"] = date.day();
    p["hour"] = time.hour();
    p["minute"] = time.minute();
    p["second"] = time.second();
    p["is_dst"] = is_central_european_dst(date, time) ? 1 : 0;
    return p;
}

RtcReadBack read_rtc_answer(const std::string& body) {
    try {
        const Json reply = parse_json(body);
        if (!reply.is_object()) throw std::runtime_error("answer is not a JSON object");
        const auto it = reply.find("rtc");
        // An absent or falsy "rtc" is reported as Missing before its shape is checked; a filled
        // one of the wrong shape is Unreadable.
        if (it == reply.end() || !truthy(*it)) return {RtcReadBack::Missing, {}};
        const Json& rtc = *it;
        if (!rtc.is_array() || rtc.size() < 7) throw std::runtime_error("rtc holds fewer than seven items");
        const auto item = [&](std::size_t i) {
            if (!rtc[i].is_number_integer()) throw std::runtime_error("rtc item " + std::to_string(i) + " is not an integer");
            return rtc[i].get<long long>();
        };
        const std::string year = rtc[0].is_string() ? rtc[0].get<std::string>() : num_text(rtc[0]);
        // Items 0 to 2 are year, month and day, and 4 to 6 the time; item 3 is not read. [2024, 3,
        // 9, 5, 7, 4, 2] becomes "07:04:02 09.03.2024".
        std::string text = two(item(4)) + ":" + two(item(5)) + ":" + two(item(6)) + " " + two(item(2)) + "." +
                           two(item(1)) + "." + year;
        return {RtcReadBack::Clock, std::move(text)};
    } catch (const std::exception& e) {
        return {RtcReadBack::Unreadable, e.what()};
    }
}

std::optional<std::pair<int, int>> parse_manual_time(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::size_t next = text.find(':', colon + 1);
    const auto hour = to_int_text(text.substr(0, colon));
    // The minute part ends at a second colon if there is one, so "7:05:30" gives 7 and 5.
    const auto minute = to_int_text(text.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
    return std::make_pair(static_cast<int>(*hour), static_cast<int>(*minute));
}

}  // namespace rc
