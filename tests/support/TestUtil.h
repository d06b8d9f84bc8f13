#pragma once

#include <functional>
#include <string>

namespace torvex::test {

// Serves the UI thread's calls until `cond` holds or `timeoutMs` passes.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 10000);

// A fresh, empty folder under the build tree (or /tmp) for one test's files.
std::string TempDir(const std::string& name);

// Where renders for review go: <build>/renders, created on demand.
std::string RenderDir();

}  // namespace torvex::test
