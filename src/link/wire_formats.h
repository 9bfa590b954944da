#pragma once
// What goes over the wire to the controller and what comes back: the upload bodies, the live
// override and time-stamp bodies, the UDP live-stream datagram and the reading of upload answers.
// Every body is one line of JSON (", " and ": " separators, non-ASCII written as itself).
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "model/model.h"

namespace rc {

inline constexpr const char* SOFTWARE_VERSION = "v3.1-FINAL";
inline constexpr const char* PRESET_TIMESTAMP = "2026-07-28";
inline constexpr const char* BOARD_AP_ADDRESS = "192.168.4.1";  // the board's own access point
inline constexpr int LIVE_STREAM_PORT = 8888;

// The effects object of an upload, from the mode's own flags (a missing flag is false).
Json effects_block(const Mode& mode);
// One entry per step in minute order (equal minutes in insertion order): "minute", "fade" and
// "values" padded with zeros or cut to five.
Json timeline_entries(const Mode& mode);

// The upload of the active mode (key order: software_version, template_id, profile_name,
// timestamp, effects, timeline).
Json preset_payload(const Mode& mode);
// The push of one slot: software_version, profile_name, voltage, curves, then the slot's own
// effects and timeline.
Json single_slot_payload(const Mode* mode, int slot_idx, const Json& voltage);

// The main window's own upload variant: software_version, profile_name, timestamp, effects (every
// flag false, acclimation only "enabled"), timeline. A given list is sent as the timeline (profile
// "Reefcanvas_Slot"); otherwise the mode's steps in minute order. Throws without either.
Json window_upload_payload(const Mode* mode, const Json& timeline_list);

// {"channels": values} as given.
Json live_control_payload(const Json& channel_values);
// {"timestamp": whole seconds}.
Json time_stamp_payload(long long unix_seconds);

// Percent to the 10-bit wire value: p / 100.0 * 1023, ties to even, not clamped.
long long stream_pwm_value(double percent);
// The datagram {"cmd": "live_stream", "ch": [five values]}; missing positions send 0, values past
// the fifth are dropped. Nothing when a value is not a finite number.
std::optional<std::string> live_stream_packet(const std::vector<double>& percents);

// How the controller answered an upload.
struct UploadOutcome {
    enum Kind { Stored, SlotsFull, Refused, Unreadable } kind = Unreadable;
    std::string message;  // Refused: the controller's message, or "Unbekannter Fehler"
};
UploadOutcome read_upload_answer(int status, const std::string& body);

// The controller's template list (GET /api/templates): each name as given when it is a text, else
// in its one-line JSON form; "active" when it is a text; the list in its one-line form. An answer
// that is not JSON (nesting limit included), not an object, or whose "templates" is not a list
// throws std::exception.
struct TemplateListAnswer {
    std::vector<std::string> names;
    std::optional<std::string> active;
    std::string list_text = "[]";
};
TemplateListAnswer read_template_list(const std::string& body);

}  // namespace rc
