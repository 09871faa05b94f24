// forEachIndex: independent work on each of many stars spread over the machine's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// work(i) for every i below n, on up to 8 threads and never fewer than 32
// items a thread: a star's centre or aperture takes a few tenths of a
// millisecond, a wide field's thousands of them take seconds on one core.
// SEP (from 1.2) keeps no state between its measuring calls, so they may
// run side by side on const pictures. The first exception stops the rest
// and is thrown here.
template<class Work>
void forEachIndex(std::size_t n, const Work &work)
{
    constexpr std::size_t kLeastPerThread = 32;
    const std::size_t threads
        = std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), 8), 1,
                                  std::max<std::size_t>(1, n / kLeastPerThread));
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = n;
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread &thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}
