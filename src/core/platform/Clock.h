#pragma once
#include "core/platform/DateTime.h"

namespace agendix {

// The one source of "now", so that tests run at a fixed time.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual DateTime Now() const = 0;
};

class SystemClock final : public Clock {
  public:
    DateTime Now() const override;
};

class FixedClock final : public Clock {
  public:
    explicit FixedClock(DateTime now) : now_(now) {}
    DateTime Now() const override { return now_; }
    void Set(DateTime now) { now_ = now; }

  private:
    DateTime now_;
};

// The clock the program uses when none is passed in; tests may replace it (never owned).
const Clock& DefaultClock();
void SetDefaultClock(const Clock* clock);  // nullptr restores the system clock

}  // namespace agendix
