#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace torvex {

// Flags a caller may watch while a job runs; set on the UI thread after Done.
struct TJobState final {
    std::atomic<bool> Finished{true};
    std::atomic<bool> Running{false};
};

// Runs `work` on a new thread, then `done` on the UI thread with the error
// text: empty on success, "Unspecified error." for an exception without text.
void RunJob(std::function<void()> work, std::function<void(const std::string&)> done,
            std::shared_ptr<TJobState> state = nullptr);

// The same, handing `done` the exception that ended `work` (null on success).
void RunJobEx(std::function<void()> work, std::function<void(std::exception_ptr)> done,
              std::shared_ptr<TJobState> state = nullptr);

// Jobs whose `done` has not run yet; closing waits for this to reach zero.
int RunningJobCount();

// The message of an exception, "Unspecified error." when it has none.
std::string ExceptionText(std::exception_ptr e);

}  // namespace torvex
