#pragma once
// The controller's HTTP interface as the system-management window uses it: an address check, the
// URL built with a host setter, and one GET with a time-out. Blocking: call from a job's thread.
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace rc {

// True when `address` names a controller: not absent, empty or "0.0.0.0".
bool has_controller_address(const std::optional<std::string>& address);

// "http://" + address + path, the host set through a URL host setter. Only an IPv4 address or a
// host name with an optional ":port" is accepted; anything else gives none and a reason.
std::optional<std::string> controller_url(const std::string& address, const std::string& path, QString* why = nullptr);

struct ControllerReply {
    int status = 0;      // 0: no answer
    std::string body;
    QString error;       // why there is no answer
};

// GET of `path` on the controller, `timeout_s` for connecting and each wait for data. `cancel`
// (a job's StopToken::cancel_flag()) ends the request early, with no answer. Any thread.
ControllerReply controller_get(const std::string& address, const std::string& path, double timeout_s = 3.0,
                               std::shared_ptr<const std::atomic<bool>> cancel = {});

}  // namespace rc
