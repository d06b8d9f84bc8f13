#pragma once

#include "Json.h"
#include "PracticeControl.h"

#include <optional>
#include <string>

namespace torvex::practice {

// The control routes of the fault plan: "faults", "faults/add",
// "faults/clear" and "faults/ratelimit". Answers nothing for other paths.
std::optional<TControlAnswer> HandleFaultControl(const std::string& path, const TJson& j, TFaultPlan& plan);

}  // namespace torvex::practice
