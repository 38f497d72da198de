// SPDX-License-Identifier: MIT
// Work cut into shares done by a few threads at once, for the steps of the
// payee listing that grow with the number of payees.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#if TOLB_HAS_THREADS
#include <system_error>
#include <thread>
#endif

namespace tolb {

// Runs work(0) to work(count - 1): from 1 on each in a thread of its own
// when `in_threads` and threads can be had (on_thread_start first in each),
// 0 and whatever no thread took in this one. then(i) runs here, in the order
// of i, as soon as work(i) is done; it may throw, and the threads are still
// waited for.
template <typename Work, typename Then>
void share_out(std::size_t count, bool in_threads, void (*on_thread_start)(), const Work& work,
               const Then& then) {
  if (count == 0) {
    return;
  }
  std::size_t taken = 0;  // shares 1 to taken run in threads
#if TOLB_HAS_THREADS
  struct joined_threads {
    std::vector<std::thread> threads;
    ~joined_threads() {
      for (std::thread& thread : threads) {
        if (thread.joinable()) {
          thread.join();
        }
      }
    }
  } running;
  if (in_threads) {
    try {
      running.threads.reserve(count - 1);
      for (std::size_t i = 1; i < count; ++i) {
        running.threads.emplace_back([&work, i, on_thread_start] {
          if (on_thread_start) {
            on_thread_start();
          }
          work(i);
        });
      }
    } catch (const std::system_error&) {
      // The shares no thread took are done here.
    } catch (const std::bad_alloc&) {
    }
  }
  taken = running.threads.size();
#else
  static_cast<void>(in_threads);
  static_cast<void>(on_thread_start);
#endif
  work(0);
  then(0);
  for (std::size_t i = 1; i < count; ++i) {
    if (i <= taken) {
#if TOLB_HAS_THREADS
      running.threads[i - 1].join();
#endif
    } else {
      work(i);
    }
    then(i);
  }
}

template <typename Work>
void share_out(std::size_t count, bool in_threads, void (*on_thread_start)(), const Work& work) {
  share_out(count, in_threads, on_thread_start, work, [](std::size_t) {});
}

}  // namespace tolb
