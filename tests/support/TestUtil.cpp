/*
 * Supports the test programs before, during and after a run: private folders, a wait that keeps
 * the UI thread's calls moving, and the exit code. PrepareTestProcess builds on TempDir and has to
 * run before anything reads the XDG variables it sets. Environment variables choose the folders'
 * base, the skip log and the exit code for an all-skipped run.
 */
#include "support/TestUtil.h"

#include "core/platform/UiThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace torvex::test {

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition comes before the deadline, so one that already holds succeeds even with a
    // timeout of 0. Posted calls run here on the waiting thread; without that, a condition they
    // fulfil would not come true.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ProcessUiCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string TempDir(const std::string& name) {
    const char* bin = std::getenv("TORVEX_BINARY_DIR");
    std::filesystem::path base = bin ? std::filesystem::path(bin) / "test-tmp"
                                     : std::filesystem::temp_directory_path() / "torvex-test";
    // The random suffix keeps programs running side by side apart, and remove_all clears any
    // leftover of the same name.
    std::random_device rd;
    const auto dir = base / (name + "-" + std::to_string(rd()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string RenderDir() {
    const char* bin = std::getenv("TORVEX_BINARY_DIR");
    const auto dir = std::filesystem::path(bin ? bin : ".") / "renders";
    std::filesystem::create_directories(dir);
    return dir.string();
}

void PrepareTestProcess() {
    const std::string dir = TempDir("profile");
    for (const auto& [var, sub] : {std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_DATA_HOME", "/data"},
                                   std::pair{"XDG_CACHE_HOME", "/cache"}})
        setenv(var, (dir + sub).c_str(), 1);
}

int TestExitCode(int result) {
    const auto& unit = *::testing::UnitTest::GetInstance();
    int skipped = 0;
    const char* log = std::getenv("TORVEX_SKIP_LOG");
    // Append mode keeps the lines of earlier programs. Without a log, skipped tests are still
    // counted.
    std::FILE* out = log && *log ? std::fopen(log, "a") : nullptr;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const auto& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const auto& test = *suite.GetTestInfo(j);
            if (!test.should_run() || !test.result()->Skipped())
                continue;
            ++skipped;
            if (!out)
                continue;
            std::string why;
            for (int k = 0; k < test.result()->total_part_count(); ++k)
                if (test.result()->GetTestPartResult(k).skipped())
                    why = test.result()->GetTestPartResult(k).message();
            // Line breaks become spaces so that each skipped test stays on one line of the log.
            for (char& c : why)
                if (c == '\n')
                    c = ' ';
            std::fprintf(out, "%s.%s: %s\n", suite.name(), test.name(), why.c_str());
        }
    }
    if (out)
        std::fclose(out);
    const char* code = std::getenv("TORVEX_ALL_SKIPPED_EXIT");
    // With three tests selected and three skipped the special code is returned; with two skipped
    // the result stands. Tests that a filter leaves out count on neither side.
    if (result == 0 && code && skipped > 0 && skipped == unit.test_to_run_count() && unit.failed_test_count() == 0)
        return std::atoi(code);
    return result;
}

}  // namespace torvex::test
