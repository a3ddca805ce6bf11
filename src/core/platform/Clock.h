#pragma once
#include "core/platform/DateTime.h"

namespace agendix {

// The one source of "now", so that tests run at a fixed time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
};

class SystemClock final : public Clock {
  public:
    TDateTime Now() const override;
};

class FixedClock final : public Clock {
  public:
    explicit FixedClock(TDateTime now) : now_(now) {}
    TDateTime Now() const override { return now_; }
    void Set(TDateTime now) { now_ = now; }

  private:
    TDateTime now_;
};

// The clock the program uses when none is passed in; tests may replace it (never owned).
const Clock& DefaultClock();
void SetDefaultClock(const Clock* clock);  // nullptr restores the system clock

}  // namespace agendix
