#include "common/loadable_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace rc {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& replacements() {
    static std::map<std::string, std::string> r;
    return r;
}

// The folder of the running executable, with a trailing slash; "" when unknown.
std::string executable_folder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void* open_library(const std::string& name, std::string* error) {
    // Beside the executable (a build, an unpacked bundle), then the program's library folder of an
    // installation, then the run path and the usual library path.
    const std::string folder = executable_folder();
    std::string first_error;
    for (const std::string& candidate : {folder.empty() ? std::string() : folder + name,
                                         folder.empty() ? std::string() : folder + "../" REEFCANVAS_PRIVATE_LIBDIR "/" + name,
                                         name}) {
        if (candidate.empty()) continue;
        if (candidate != name && ::access(candidate.c_str(), F_OK) != 0) continue;
        if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        const char* why = ::dlerror();
        if (first_error.empty()) first_error = why ? why : "cannot be loaded";
    }
    if (error) *error = first_error.empty() ? name + ": cannot be loaded" : first_error;
    return nullptr;
}

}  // namespace

void* loadable_symbol(const std::string& library, const std::string& symbol, std::string* error) {
    std::lock_guard guard(lock());
    static std::map<std::pair<std::string, std::string>, void*> found;
    const auto replaced = replacements().find(library);
    const std::string name = replaced == replacements().end() ? library : replaced->second;
    const auto key = std::make_pair(name, symbol);
    if (const auto it = found.find(key); it != found.end()) return it->second;
    void* handle = open_library(name, error);
    if (!handle) return nullptr;
    // The library stays loaded for the rest of the run: its functions may be in use on any thread.
    ::dlerror();
    void* address = ::dlsym(handle, symbol.c_str());
    if (!address) {
        const char* why = ::dlerror();
        if (error) *error = why ? why : name + ": " + symbol + " is missing";
        return nullptr;
    }
    found.emplace(key, address);
    return address;
}

void set_loadable_library_replacement(const std::string& library, const std::string& replacement) {
    std::lock_guard guard(lock());
    if (replacement.empty()) replacements().erase(library);
    else replacements()[library] = replacement;
}

}  // namespace rc
