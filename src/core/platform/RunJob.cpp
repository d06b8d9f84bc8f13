/*
 * Runs work on a detached thread and brings its outcome back to the UI thread. RunJob only wraps
 * RunJobEx, turning the exception into text. An exception from the work is carried as a pointer to
 * the completion call, after which the state flags change and the shared count of running jobs
 * drops.
 */
#include "core/platform/RunJob.h"

#include "core/platform/UiThread.h"

#include <stdexcept>
#include <thread>

namespace torvex {

namespace {

std::atomic<int> JobsRunning{0};

}  // namespace

std::string ExceptionText(std::exception_ptr e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        // An exception with an empty message must not look like success, which RunJob reports as
        // empty text.
        const std::string text = ex.what();
        return text.empty() ? "Unspecified error." : text;
    } catch (...) {
        return "Unspecified error.";
    }
}

void RunJobEx(std::function<void()> work, std::function<void(std::exception_ptr)> done,
              std::shared_ptr<TJobState> state) {
    if (state) {
        // Set before the thread starts, so the caller sees the job as running as soon as this
        // returns.
        state->Finished = false;
        state->Running = true;
    }
    ++JobsRunning;
    try {
        std::thread([work = std::move(work), done = std::move(done), state]() mutable {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // here and passed on.
                error = std::current_exception();
            }
            RunOnUiThread([done = std::move(done), state, error] {
                // The counter drops even if `done` throws, so closing never waits forever.
                struct TFinish {
                    std::shared_ptr<TJobState> S;
                    ~TFinish() {
                        if (S) {
                            // Finished rises before Running falls, so a watcher never sees both
                            // false in between. The finisher holds its own share of the state,
                            // which the caller may have let go.
                            S->Finished = true;
                            S->Running = false;
                        }
                        --JobsRunning;
                    }
                } finish{state};
                if (done)
                    done(error);
            });
        }).detach();
    } catch (...) {
        // Reached when the thread can't be started: the count and flags are put back, `done` is
        // not called, and the caller gets the exception.
        --JobsRunning;
        if (state) {
            state->Finished = true;
            state->Running = false;
        }
        throw;
    }
}

void RunJob(std::function<void()> work, std::function<void(const std::string&)> done,
            std::shared_ptr<TJobState> state) {
    RunJobEx(std::move(work),
             [done = std::move(done)](std::exception_ptr e) {
                 if (done)
                     done(ExceptionText(e));
             },
             std::move(state));
}

int RunningJobCount() { return JobsRunning.load(); }

}  // namespace torvex
