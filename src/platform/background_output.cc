// SPDX-License-Identifier: MIT
#include "background_output.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace tolb {
namespace {

class background_output final : public output_file {
 public:
  explicit background_output(std::unique_ptr<output_file> file) : m_file(std::move(file)) {}
  ~background_output() override { stop(); }

  bool start(thread_port& threads) {
    m_thread = threads.start([this] { work(); });
    return m_thread != nullptr;
  }

  bool write(const char* data, std::size_t size) override {
    std::unique_lock lock = lock_when_idle();
    if (m_failed) {
      return false;
    }
    if (!make_block(size)) {
      lock.unlock();
      // Without room for the copy the run writes the block itself.
      return m_file->write(data, size);
    }
    std::memcpy(m_block.get(), data, size);
    hand_over(size, lock);
    return true;
  }

  // The block itself is kept for the writer, and the one written before
  // goes back in its place: no copy is made.
  bool write_block(std::unique_ptr<char[]>& block, std::size_t size,
                   std::size_t capacity) override {
    std::unique_lock lock = lock_when_idle();
    if (m_failed) {
      return false;
    }
    if (!make_block(capacity)) {
      lock.unlock();
      return m_file->write(block.get(), size);
    }
    // The caller's block holds `capacity` bytes; the one it gets back at
    // least as many.
    std::swap(block, m_block);
    m_block_capacity = capacity;
    hand_over(size, lock);
    return true;
  }

  std::unique_ptr<output_file> file_back() { return std::move(m_file); }
  bool empty() override {
    std::unique_lock lock = lock_when_idle();
    return m_file->empty();
  }

  bool close() override {
    stop();
    return !m_failed && m_file->close();
  }

 private:
  // The lock, once the writer is done with the block before.
  std::unique_lock<std::mutex> lock_when_idle() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_busy; });
    return lock;
  }
  // A block of at least `capacity` bytes for the writer; false when none
  // can be had. Called with m_mutex held and the writer idle.
  bool make_block(std::size_t capacity) {
    if (m_block_capacity < capacity) {
      m_block.reset(new (std::nothrow) char[capacity]);
      m_block_capacity = m_block ? capacity : 0;
    }
    return m_block != nullptr;
  }
  void hand_over(std::size_t size, std::unique_lock<std::mutex>& lock) {
    m_block_size = size;
    m_busy = true;
    lock.unlock();
    m_handed.notify_one();
  }

  void work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_handed.wait(lock, [this] { return m_busy || m_stopping; });
      if (!m_busy) {
        return;
      }
      lock.unlock();
      bool written = m_file->write(m_block.get(), m_block_size);
      lock.lock();
      m_failed = m_failed || !written;
      m_busy = false;
      m_done.notify_one();
    }
  }

  void stop() {
    {
      std::unique_lock lock = lock_when_idle();
      m_stopping = true;
    }
    m_handed.notify_one();
    m_thread.reset();
  }

  std::unique_ptr<output_file> m_file;
  std::mutex m_mutex;
  std::condition_variable m_handed;  // the writer waits for a block
  std::condition_variable m_done;    // the run waits for the block before
  std::unique_ptr<char[]> m_block;
  std::size_t m_block_capacity = 0;
  std::size_t m_block_size = 0;
  bool m_busy = false;
  bool m_failed = false;
  bool m_stopping = false;
  std::unique_ptr<helper_thread> m_thread;  // last: ends first
};

}  // namespace

std::unique_ptr<output_file> written_in_background(std::unique_ptr<output_file> file,
                                                   thread_port& threads) {
  auto background =
      std::unique_ptr<background_output>(new (std::nothrow) background_output(std::move(file)));
  if (!background) {
    return file;
  }
  if (!background->start(threads)) {
    return background->file_back();
  }
  return background;
}

}  // namespace tolb
