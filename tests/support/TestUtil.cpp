#include "support/TestUtil.h"

#include "core/platform/UiThread.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace torvex::test {

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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

}  // namespace torvex::test
