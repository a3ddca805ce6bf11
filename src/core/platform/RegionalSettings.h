#pragma once
#include <string>

#include "core/platform/DateTime.h"

namespace agendix {

// Names and separators of the user's regional settings. Week days are numbered 1 Monday ...
// 7 Sunday throughout the program.
class RegionalSettings {
  public:
    virtual ~RegionalSettings() = default;
    virtual std::string LongMonthName(int month) const = 0;  // month 1..12
    virtual std::string ShortMonthName(int month) const = 0;
    virtual std::string LongDayName(int weekday) const = 0;  // weekday 1..7
    virtual std::string ShortDayName(int weekday) const = 0;
    virtual char DateSeparator() const = 0;
    virtual char TimeSeparator() const = 0;
    // The time in the long time format, hours minutes and seconds, e.g. "09:05:00".
    virtual std::string FormatLongTime(DateTime value) const = 0;
    // The date in the long date format, e.g. "sabato 12 dicembre 2026".
    virtual std::string FormatLongDate(DateTime value) const = 0;
};

// Fixed Italian names, "/" and ":" separators, "hh:nn:ss"; for tests and as a fallback.
class FixedRegionalSettings : public RegionalSettings {
  public:
    std::string LongMonthName(int month) const override;
    std::string ShortMonthName(int month) const override;
    std::string LongDayName(int weekday) const override;
    std::string ShortDayName(int weekday) const override;
    char DateSeparator() const override { return '/'; }
    char TimeSeparator() const override { return ':'; }
    std::string FormatLongTime(DateTime value) const override;
    std::string FormatLongDate(DateTime value) const override;
};

// The C library's locale (LC_TIME), read once at construction.
class LocaleRegionalSettings final : public RegionalSettings {
  public:
    LocaleRegionalSettings();
    std::string LongMonthName(int month) const override;
    std::string ShortMonthName(int month) const override;
    std::string LongDayName(int weekday) const override;
    std::string ShortDayName(int weekday) const override;
    char DateSeparator() const override { return dateSeparator_; }
    char TimeSeparator() const override { return timeSeparator_; }
    std::string FormatLongTime(DateTime value) const override;
    std::string FormatLongDate(DateTime value) const override;

  private:
    std::string longMonths_[12], shortMonths_[12], longDays_[7], shortDays_[7];
    char dateSeparator_ = '/';
    char timeSeparator_ = ':';
};

// The settings the program uses when none is passed in; tests may replace them (never owned).
const RegionalSettings& DefaultRegional();
void SetDefaultRegional(const RegionalSettings* settings);  // nullptr restores the locale's

}  // namespace agendix
