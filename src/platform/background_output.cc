// SPDX-License-Identifier: MIT
#include "platform/background_output.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace tolb {

// One thread for every output, so that the blocks reach their files in the
// order the run hands them over, as they would if the run wrote them; at
// most one is on its way at a time.
class background_writer {
 public:
  // A file written through the writer, and whether a write to it failed.
  struct target {
    std::unique_ptr<output_file> file;
    bool failed = false;
  };

  ~background_writer() { stop(); }

  bool start(thread_port& threads) {
    m_thread = threads.start([this] { work(); });
    return m_thread != nullptr;
  }

  bool write(target& to, const char* data, std::size_t size) {
    std::unique_lock lock = lock_when_idle();
    if (m_failed) {
      return false;
    }
    if (m_alone) {
      return write_here(to, data, size);
    }
    if (!make_block(size)) {
      lock.unlock();
      // Without room for the copy the run writes the block itself.
      return to.file->write(data, size);
    }
    std::memcpy(m_block.get(), data, size);
    hand_over(to, size, lock);
    return true;
  }

  // The block itself is kept for the writer, and the one written before
  // goes back in its place: no copy is made.
  bool write_block(target& to, std::unique_ptr<char[]>& block, std::size_t size,
                   std::size_t capacity) {
    std::unique_lock lock = lock_when_idle();
    if (m_failed) {
      return false;
    }
    if (m_alone) {
      return write_here(to, block.get(), size);
    }
    if (!make_block(capacity)) {
      lock.unlock();
      return to.file->write(block.get(), size);
    }
    // The caller's block holds `capacity` bytes; the one it gets back at
    // least as many.
    std::swap(block, m_block);
    m_block_capacity = capacity;
    hand_over(to, size, lock);
    return true;
  }

  // Ends the thread and gives back its block: from then on every write is
  // made by the caller. False when that was done before.
  bool let_go() {
    if (m_alone) {
      return false;
    }
    stop();
    m_block.reset();
    m_block_capacity = 0;
    m_alone = true;
    return true;
  }

  // False when a write to `to` failed; waits for the one on its way.
  bool written_out(const target& to) {
    std::unique_lock lock = lock_when_idle();
    return !to.failed;
  }

  // Runs `act` on the target's file once the writer is idle.
  template <typename act_on_file>
  bool when_idle(target& to, act_on_file act) {
    std::unique_lock lock = lock_when_idle();
    return act(*to.file);
  }

 private:
  // A write made by the caller, failing as the writer's would. Called with
  // m_mutex held.
  bool write_here(target& to, const char* data, std::size_t size) {
    if (!to.file->write(data, size)) {
      to.failed = true;
      m_failed = true;
    }
    return !to.failed;
  }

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

  void hand_over(target& to, std::size_t size, std::unique_lock<std::mutex>& lock) {
    m_target = &to;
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
      bool written = m_target->file->write(m_block.get(), m_block_size);
      lock.lock();
      // Nothing is written behind a failed write, to any of the files.
      if (!written) {
        m_target->failed = true;
        m_failed = true;
      }
      m_busy = false;
      m_done.notify_one();
    }
  }

  void stop() {
    if (!m_thread) {
      return;
    }
    {
      std::unique_lock lock = lock_when_idle();
      m_stopping = true;
    }
    m_handed.notify_one();
    m_thread.reset();
  }

  std::mutex m_mutex;
  std::condition_variable m_handed;  // the writer waits for a block
  std::condition_variable m_done;    // the run waits for the block before
  std::unique_ptr<char[]> m_block;
  std::size_t m_block_capacity = 0;
  std::size_t m_block_size = 0;
  target* m_target = nullptr;
  bool m_busy = false;
  bool m_failed = false;
  bool m_stopping = false;
  bool m_alone = false;                     // the thread was let go
  std::unique_ptr<helper_thread> m_thread;  // last: ends first
};

namespace {

class background_output final : public output_file {
 public:
  background_output(std::unique_ptr<output_file> file, std::shared_ptr<background_writer> writer)
      : m_writer(std::move(writer)) {
    m_target.file = std::move(file);
  }
  ~background_output() override {
    // The writer may still hold a block of this file.
    m_writer->written_out(m_target);
  }

  bool write(const char* data, std::size_t size) override {
    return m_writer->write(m_target, data, size);
  }
  bool write_block(std::unique_ptr<char[]>& block, std::size_t size,
                   std::size_t capacity) override {
    return m_writer->write_block(m_target, block, size, capacity);
  }
  bool write_last(const char* data, std::size_t size) override {
    return m_writer->when_idle(m_target, [&](output_file& file) { return file.write(data, size); });
  }
  bool written_out() override { return m_writer->written_out(m_target); }
  bool write_alone() override { return m_writer->let_go(); }
  bool empty() override {
    return m_writer->when_idle(m_target, [](output_file& file) { return file.empty(); });
  }
  void keep_whole_writes() override {
    m_writer->when_idle(m_target, [](output_file& file) {
      file.keep_whole_writes();
      return true;
    });
  }
  bool close() override {
    bool written = m_writer->written_out(m_target);
    return m_writer->when_idle(m_target, [](output_file& file) { return file.close(); }) && written;
  }

 private:
  std::shared_ptr<background_writer> m_writer;
  background_writer::target m_target;
};

}  // namespace

std::shared_ptr<background_writer> start_background_writer(thread_port& threads) {
  std::shared_ptr<background_writer> writer(new (std::nothrow) background_writer);
  if (!writer || !writer->start(threads)) {
    return nullptr;
  }
  return writer;
}

std::unique_ptr<output_file> written_in_background(std::unique_ptr<output_file> file,
                                                   std::shared_ptr<background_writer> writer) {
  if (!writer) {
    return file;
  }
  auto* background = new (std::nothrow) background_output(std::move(file), std::move(writer));
  if (background == nullptr) {
    return file;
  }
  return std::unique_ptr<output_file>(background);
}

}  // namespace tolb
