#pragma once

#include <cstdint>
#include <string>

namespace torvex {

// Days since 1899-12-30 as a double: stored values and the arithmetic of
// whole-day fractions (one second is 1/86400) depend on exactly this form.
struct TDateTime final {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Value(days) {}

    static constexpr double MsPerDay = 86400000.0;
    static constexpr double SecondsPerDay = 86400.0;
    static constexpr double UnixEpoch = 25569.0;  // 1970-01-01

    // Both directions go through whole milliseconds since 1899-12-30, so that
    // Encode, FromUnixMs and ToUnixMs agree to the last bit.
    static TDateTime FromUnixMs(std::int64_t ms) {
        return TDateTime(static_cast<double>(ms + 2209161600000LL) / MsPerDay);
    }
    std::int64_t ToUnixMs() const;

    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int ms = 0);
    void Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                int& ms) const;

    // Local wall-clock <-> UTC, using the machine's time zone rules at that moment.
    TDateTime LocalToUtc() const;
    TDateTime UtcToLocal() const;

    // "yyyy-mm-dd hh:nn:ss" for logs and messages.
    std::string ToString() const;

    constexpr TDateTime operator+(double days) const { return TDateTime(Value + days); }
    constexpr TDateTime operator-(double days) const { return TDateTime(Value - days); }
    constexpr double operator-(TDateTime o) const { return Value - o.Value; }
    constexpr auto operator<=>(const TDateTime&) const = default;
};

constexpr double SecondsToDays(double s) { return s / TDateTime::SecondsPerDay; }
constexpr double MsToDays(double ms) { return ms / TDateTime::MsPerDay; }

}  // namespace torvex
