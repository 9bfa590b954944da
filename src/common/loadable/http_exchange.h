#pragma once
// One request on one connection, in the library that the HTTP client loads on its first request:
// libcurl and the TLS libraries come with it then, not at the program's start.
#include <chrono>
#include <string>

#include "common/http_client.h"

namespace rc {

struct HttpExchangeTable {
    int version;
    // The request on one connection, to be over by `deadline`. With `follow`, a 3xx answer that
    // names a Location fills `*location`; its body is not read. Never throws.
    HttpResponse (*exchange)(const HttpRequest& request, std::chrono::steady_clock::time_point deadline, bool follow,
                             std::string* location);
};

inline constexpr int kHttpExchangeVersion = 2;
inline constexpr const char* kHttpExchangeLibrary = "libreefcanvas_http.so";
inline constexpr const char* kHttpExchangeEntry = "reefcanvas_http_exchange_table";

}  // namespace rc

extern "C" const rc::HttpExchangeTable* reefcanvas_http_exchange_table();
