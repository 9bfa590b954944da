#pragma once
// The controller's clock: the central European summer-time rule on naive wall-clock values, the
// clock-sync body, the board's read-back and the manual time entry.
#include <QDate>
#include <QTime>

#include <optional>
#include <string>
#include <utility>

#include "common/json.h"

namespace rc {

// Last Sunday of March 02:00 <= date/time < last Sunday of October 03:00, compared as wall-clock
// values (no time-zone conversion).
bool is_central_european_dst(const QDate& date, const QTime& time);

// {"cmd": "sync_time", "timestamp", "year", "month", "day", "hour", "minute", "second", "is_dst"}:
// the local date and time as given, the timestamp from the PC's time-zone rules (whole seconds),
// "is_dst" the number 0 or 1.
Json time_sync_payload(const QDate& date, const QTime& time);

// What a 200 answer to the clock sync says about the board's clock.
struct RtcReadBack {
    enum Kind { Clock, Missing, Unreadable } kind = Missing;
    std::string text;  // Clock: "HH:MM:SS DD.MM.YYYY"; Unreadable: why
};
RtcReadBack read_rtc_answer(const std::string& body);

// "HH:MM" of the manual clock pop-up: the first two ":"-separated parts as decimal integers (blanks
// around them allowed), hour 0..23 and minute 0..59; further parts are ignored. Nothing otherwise.
std::optional<std::pair<int, int>> parse_manual_time(const std::string& text);

}  // namespace rc
