/*
 * Converts day-count times to and from calendar fields, Unix milliseconds, UTC and text. Calendar
 * work is left to Qt: a value is first read as if it were UTC, so that its fields come out
 * unshifted, and a real zone enters only in LocalToUtc and UtcToLocal. Those two share a cached
 * zone guarded by a mutex.
 */
#include "core/platform/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace torvex {

namespace {

// 25569 days * 86400000 ms. FromUnixMs adds the same number, so the two must stay equal.
constexpr std::int64_t kEpochMsFromDelphi = 2209161600000LL;  // ms from 1899-12-30 to 1970-01-01

// The TDateTime of a wall-clock moment, treating it as if it were UTC.
QDateTime AsUtcWallClock(TDateTime t) {
    return QDateTime::fromMSecsSinceEpoch(t.ToUnixMs(), QTimeZone::utc());
}

// The system's zone, looked up again at most once a minute: each lookup reads
// the zone's files, and a bets fetch converts every bet's times.
QTimeZone SystemZone() {
    static std::mutex lock;
    static QTimeZone zone;
    static std::chrono::steady_clock::time_point due;
    // The steady clock keeps the one-minute limit unaffected by changes to the system time.
    const auto now = std::chrono::steady_clock::now();
    std::scoped_lock hold(lock);
    if (!zone.isValid() || now >= due) {
        zone = QTimeZone::systemTimeZone();
        due = now + std::chrono::minutes(1);
    }
    // Returned by value, so callers use their own copy after the lock is released.
    return zone;
}

}  // namespace

std::int64_t TDateTime::ToUnixMs() const {
    // Rounds to the nearest millisecond, because a day fraction held in a double is seldom exact
    // and truncation could lose one.
    return std::llround(Value * MsPerDay) - kEpochMsFromDelphi;
}

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second,
                            int ms) {
    const QDate d(year, month, day);
    const qint64 days = QDate(1899, 12, 30).daysTo(d);
    // Summed in whole milliseconds and divided once. For 1970-01-01 12:00 that is 25569 days plus
    // 43200000 ms, giving 25569.5.
    const std::int64_t total =
        days * 86400000LL + ((hour * 60LL + minute) * 60LL + second) * 1000LL + ms;
    return TDateTime(static_cast<double>(total) / MsPerDay);
}

void TDateTime::Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& ms) const {
    const QDateTime dt = AsUtcWallClock(*this);
    year = dt.date().year();
    month = dt.date().month();
    day = dt.date().day();
    hour = dt.time().hour();
    minute = dt.time().minute();
    second = dt.time().second();
    ms = dt.time().msec();
}

TDateTime TDateTime::LocalToUtc() const {
    const QDateTime wall = AsUtcWallClock(*this);
    // The same date and time fields are placed in the system's zone, so the offset is the one in
    // force on that date, not today's.
    const QDateTime local(wall.date(), wall.time(), SystemZone());
    return FromUnixMs(local.toMSecsSinceEpoch());
}

TDateTime TDateTime::UtcToLocal() const {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ToUnixMs(), QTimeZone::utc());
    const QDateTime local = utc.toTimeZone(SystemZone());
    // Rebuilt from the local fields, since the moment's own millisecond count would give UTC
    // again.
    return Encode(local.date().year(), local.date().month(), local.date().day(),
                  local.time().hour(), local.time().minute(), local.time().second(),
                  local.time().msec());
}

std::string TDateTime::ToString() const {
    int y, mo, d, h, mi, s, ms;
    Decode(y, mo, d, h, mi, s, ms);
    char buf[32];
    // Milliseconds are dropped, not rounded: 12:00:00.999 prints as 12:00:00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

}  // namespace torvex
