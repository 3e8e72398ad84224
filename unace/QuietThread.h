// The library's own threads take no signals: the program's handlers (an
// interrupt while it waits at a prompt, say) run on the program's threads,
// where they also break off a blocking call.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace unace {

// A thread running fn with every signal blocked; not joinable when the
// system refuses one, in which case the caller does the work itself.
template <typename Fn>
std::thread StartQuietThread(Fn&& fn) {
    sigset_t all;
    sigset_t saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    std::thread thread;
    try {
        thread = std::thread(std::forward<Fn>(fn));
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return thread;
}

}  // namespace unace
