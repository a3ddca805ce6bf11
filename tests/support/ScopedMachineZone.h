#pragma once
// Runs a test under another machine zone (TZ as the C library sees it) and restores the old one.

#include <cstdlib>
#include <ctime>
#include <string>

namespace agendix {

class ScopedMachineZone {
  public:
    explicit ScopedMachineZone(const char* tz) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        Set(tz);
    }
    ~ScopedMachineZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedMachineZone(const ScopedMachineZone&) = delete;
    ScopedMachineZone& operator=(const ScopedMachineZone&) = delete;

    static void Set(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

  private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace agendix
