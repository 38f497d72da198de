// SPDX-License-Identifier: MIT
// Pieces made by a few threads at once and written by the caller in their
// order, each as soon as it is made, through a few buffers that are used
// again and again (so the memory in use, and first touched, stays small).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#if TOLB_HAS_THREADS
#include <system_error>
#include <thread>
#endif

#include "tolb/spin_pause.h"

namespace tolb {

namespace ordered_making_detail {
// Waking a sleeping thread costs the waker tens of microseconds on a
// virtual machine, so no thread here wakes another: who waits looks again
// after a pause, the caller after spinning a while first.
constexpr auto k_maker_pause = std::chrono::microseconds(50);
constexpr auto k_writer_pause = std::chrono::microseconds(20);
constexpr int k_writer_spins = 2000;

}  // namespace ordered_making_detail

// Makes pieces 0 to count - 1 with make(i, buffer) and writes each with
// write(i, buffer), in the order of i; piece i is made into buffers[i % n].
// With `threads` > 0 the pieces are made by that many threads of their own
// (on_thread_start first in each), each taking the next piece not taken and
// waiting for its buffer to have been written; otherwise, or when no thread
// can be had, here. write() may throw: the threads then stop and are waited
// for.
template <typename Buffer, typename Make, typename Write>
void make_then_write_in_order(std::size_t count, std::size_t threads, void (*on_thread_start)(),
                              std::vector<Buffer>& buffers, const Make& make, const Write& write) {
  const std::size_t n = buffers.size();
#if TOLB_HAS_THREADS
  namespace detail = ordered_making_detail;
  struct shared_state {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> abandoned{false};
    std::unique_ptr<std::atomic<std::size_t>[]> made;  // piece + 1 in each buffer
  } state;
  struct joined_threads {
    shared_state& state;
    std::vector<std::thread> threads;
    ~joined_threads() {
      state.abandoned.store(true, std::memory_order_release);
      for (std::thread& thread : threads) {
        thread.join();
      }
    }
  } running{state, {}};
  if (threads > 0 && count > 0) {
    try {
      state.made.reset(new std::atomic<std::size_t>[n]);
      for (std::size_t i = 0; i < n; ++i) {
        state.made[i].store(0, std::memory_order_relaxed);
      }
      running.threads.reserve(threads);
      for (std::size_t t = 0; t < threads; ++t) {
        running.threads.emplace_back([&state, &buffers, &make, count, n, on_thread_start] {
          if (on_thread_start) {
            on_thread_start();
          }
          for (;;) {
            std::size_t piece = state.next.fetch_add(1, std::memory_order_relaxed);
            if (piece >= count) {
              return;
            }
            while (state.written.load(std::memory_order_acquire) + n <= piece) {
              if (state.abandoned.load(std::memory_order_acquire)) {
                return;
              }
              std::this_thread::sleep_for(detail::k_maker_pause);
            }
            make(piece, buffers[piece % n]);
            state.made[piece % n].store(piece + 1, std::memory_order_release);
          }
        });
      }
    } catch (const std::system_error&) {
      // The threads that started make every piece.
    } catch (const std::bad_alloc&) {
    }
  }
  if (!running.threads.empty()) {
    for (std::size_t piece = 0; piece < count; ++piece) {
      for (int spins = 0; state.made[piece % n].load(std::memory_order_acquire) != piece + 1;
           ++spins) {
        if (spins < detail::k_writer_spins) {
          spin_pause();
        } else {
          std::this_thread::sleep_for(detail::k_writer_pause);
        }
      }
      write(piece, buffers[piece % n]);
      state.written.store(piece + 1, std::memory_order_release);
    }
    return;
  }
#else
  static_cast<void>(threads);
  static_cast<void>(on_thread_start);
#endif
  for (std::size_t piece = 0; piece < count; ++piece) {
    make(piece, buffers[piece % n]);
    write(piece, buffers[piece % n]);
  }
}

}  // namespace tolb
