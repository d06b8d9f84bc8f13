#pragma once

// The program's one home for small text helpers and number and time formats.

#include "core/platform/DateTime.h"

#include <string>
#include <string_view>

namespace torvex {

// Without leading and trailing white space.
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string UpperCase(std::string s);

// The classic format patterns: "0.###", "0.00", ",\xC2\xA30.##" (a comma
// anywhere groups thousands, quoted text is literal), with "." as separator.
std::string FormatFloat(const std::string& format, double value);
// "hh:nn:ss", "dd/mm/yyyy hh:nn", "yyyy-mm-dd", "d-mmm-yy": m after h is minutes.
std::string FormatDateTime(const std::string& format, TDateTime value);

}  // namespace torvex
