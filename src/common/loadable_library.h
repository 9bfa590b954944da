#pragma once
// Libraries of the program that are loaded on first use rather than at start: a feature's heavy
// dependencies (TLS, audio) come with them only when the feature is used. Each such library
// exports one entry function that returns its table of functions.
#include <string>

namespace rc {

// The address of `symbol` in the program library `library` (a file name such as
// "libreefcanvas_http.so"), loaded on the first call (with the libraries it needs). It is looked
// for beside the running executable, then in the program's library folder and the usual library
// path. nullptr with `*error` set (when given) when the library or the symbol cannot be found; a
// later call tries again. Safe from any thread.
void* loadable_symbol(const std::string& library, const std::string& symbol, std::string* error = nullptr);

// Tests: loads `replacement` wherever `library` is asked for ("" restores the library).
void set_loadable_library_replacement(const std::string& library, const std::string& replacement);

}  // namespace rc
