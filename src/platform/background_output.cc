// SPDX-License-Identifier: MIT
#include "background_output.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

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
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_busy; });
    if (m_failed) {
      return false;
    }
    try {
      m_block.assign(data, data + size);
    } catch (const std::bad_alloc&) {
      lock.unlock();
      // Without room for the copy the run writes the block itself.
      return m_file->write(data, size);
    }
    m_busy = true;
    lock.unlock();
    m_handed.notify_one();
    return true;
  }

  std::unique_ptr<output_file> file_back() { return std::move(m_file); }

  bool close() override {
    stop();
    return !m_failed && m_file->close();
  }

 private:
  void work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_handed.wait(lock, [this] { return m_busy || m_stopping; });
      if (!m_busy) {
        return;
      }
      lock.unlock();
      bool written = m_file->write(m_block.data(), m_block.size());
      lock.lock();
      m_failed = m_failed || !written;
      m_busy = false;
      m_done.notify_one();
    }
  }

  void stop() {
    {
      std::unique_lock lock(m_mutex);
      m_done.wait(lock, [this] { return !m_busy; });
      m_stopping = true;
    }
    m_handed.notify_one();
    m_thread.reset();
  }

  std::unique_ptr<output_file> m_file;
  std::mutex m_mutex;
  std::condition_variable m_handed;  // the writer waits for a block
  std::condition_variable m_done;    // the run waits for the block before
  std::vector<char> m_block;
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
