#pragma once
// One exchange with the controller's HTTP interface.
#include <optional>
#include <string>

#include "common/http_client.h"

namespace rc {

// "http://" + address + path, built from a checked address (host and optional port); nothing when
// the address gives no valid URL.
std::optional<std::string> controller_url_text(const std::string& address, const char* path);

// The request controller_http sends; nothing when the address gives no valid URL.
std::optional<HttpRequest> controller_request(const char* method, const std::string& address, const char* path,
                                              const std::string& body, double timeout_s);

// Sends a controller request. A reply cut by the size cap or the time-out is no answer: it comes
// back as a failed exchange (status 0, no body or headers) with its error text, so no caller reads
// a cut reply as the controller's word.
HttpResponse controller_exchange(const HttpRequest& request);

// METHOD "http://" + address + path with the same time-out for connecting and for the answer; a body
// goes as application/json; replies are capped at 64 KiB (a longer one fails). An address that gives no valid URL fails as
// an unreachable controller does (status 0 and an error text). Blocking: call it on a worker.
HttpResponse controller_http(const char* method, const std::string& address, const char* path, const std::string& body,
                             double timeout_s);

}  // namespace rc
