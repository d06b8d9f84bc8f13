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

// The test programs' main, around RUN_ALL_TESTS.
// Before the application object: this process gets settings and data folders
// of its own (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME), so suites of one
// program running side by side share no file and none reaches the user's.
void PrepareTestProcess();
// What main returns: RUN_ALL_TESTS's result, except that when every test that
// ran was skipped it is $TORVEX_ALL_SKIPPED_EXIT (set by ctest, which then
// shows the entry as skipped). Skipped tests are appended to $TORVEX_SKIP_LOG.
int TestExitCode(int result);

}  // namespace torvex::test
