#pragma once
// An environment variable given a value of the program's for a while, read by a library as it
// starts, unless the user set it. It goes again with this object, so that the programs started
// later see the user's own environment. Header only: the web module uses it too.
#include <cstdlib>
#include <string>

namespace agendix {

class EnvironmentDefault {
  public:
    EnvironmentDefault(const char* name, const char* value) : name_(name) {
        if (std::getenv(name) == nullptr) setHere_ = ::setenv(name, value, 0) == 0;
    }
    ~EnvironmentDefault() {
        if (setHere_) ::unsetenv(name_.c_str());
    }
    EnvironmentDefault(const EnvironmentDefault&) = delete;
    EnvironmentDefault& operator=(const EnvironmentDefault&) = delete;

  private:
    std::string name_;
    bool setHere_ = false;
};

}  // namespace agendix
