// An environment variable set for one test and put back after it. The ANSI page is worked
// out again both times, since the program itself reads the locale only once.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/text.h"

namespace vastren::testing {

class ScopedEnv {
public:
    // No value unsets the variable.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
        RefreshAnsiCodePage();
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vastren::testing
