#pragma once
// Restores what a test changes, also when one of its checks fails and returns early.
//
//   rc::test::ScopedEnv env({"HOME", "XDG_DATA_HOME"});   // both come back as they were
//   rc::test::Scoped names(rc::default_ch_names());       // the value comes back
#include <QByteArray>
#include <initializer_list>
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

}  // namespace rc::test
