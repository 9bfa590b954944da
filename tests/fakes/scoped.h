#pragma once
// Restores what a test changes, also when one of its checks fails and returns early.
//
//   rc::test::ScopedEnv env({"HOME", "XDG_DATA_HOME"});   // both come back as they were
//   rc::test::Scoped names(rc::default_ch_names());       // the value comes back
//   { rc::test::FileSizeLimit full(16); ... }             // writes beyond 16 bytes fail
#include <QByteArray>
#include <csignal>
#include <initializer_list>
#include <sys/resource.h>
#include <optional>
#include <utility>
#include <vector>

namespace rc::test {

class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<const char*> names) {
        for (const char* n : names)
            saved_.emplace_back(n, qEnvironmentVariableIsSet(n) ? std::optional<QByteArray>(qgetenv(n)) : std::nullopt);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) qputenv(name, *value);
            else qunsetenv(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

template <typename T>
class Scoped {
public:
    explicit Scoped(T& place) : place_(place), saved_(place) {}
    ~Scoped() { place_ = std::move(saved_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    T& place_;
    T saved_;
};

// Caps the size of files this process writes (a stand-in for a full disk) until it goes out of
// scope; a write past the cap fails instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*previous_)(int);
    rlimit saved_{};
};

}  // namespace rc::test
