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

// The table of functions a program library's entry function `entry` returns, when the library
// loads and the table is of `version`; nullptr otherwise, with `*error` set (when given).
template <typename Table>
const Table* loadable_table(const std::string& library, const std::string& entry, int version,
                            std::string* error = nullptr) {
    const auto get = reinterpret_cast<const Table* (*)()>(loadable_symbol(library, entry, error));
    const Table* table = get ? get() : nullptr;
    if (table && table->version == version) return table;
    if (error && error->empty()) *error = "wrong library version";
    return nullptr;
}

// Tests: loads `replacement` wherever `library` is asked for ("" restores the library).
void set_loadable_library_replacement(const std::string& library, const std::string& replacement);

}  // namespace rc
