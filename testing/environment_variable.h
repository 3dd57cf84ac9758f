// An environment variable set for part of a test and put back afterwards, for the code that reads
// the environment (XDG_RUNTIME_DIR, and TZ with the time zone it names): a test changes only what
// it names, and only while it runs. The environment is the process's own: not for tests that run
// threads beside it.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <utility>

namespace pellow::testing {

/// Sets `name` to `value` (unsets it for nullptr) while it lives; then puts back what was there.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironmentVariable() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// TZ set to `zone` while it lives. No tzset on the way in: the code under test must take the
/// change on its own. On the way out tzset, so that what runs next sees the zone put back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : tz_(std::in_place, "TZ", zone) {}
  ~ScopedTimeZone() {
    tz_.reset();
    tzset();
  }

 private:
  std::optional<ScopedEnvironmentVariable> tz_;
};

}  // namespace pellow::testing
