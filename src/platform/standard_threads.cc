// SPDX-License-Identifier: MIT
#include "platform/standard_threads.h"

#include <new>
#include <system_error>
#include <thread>

namespace tolb {
namespace {

// Runs each piece of work on a std::thread of its own. Destroying the helper waits until that work
// has ended, and a thread or memory that cannot be had gives null, not an exception.
class standard_thread final : public helper_thread {
 public:
  explicit standard_thread(std::function<void()> work) : m_thread(std::move(work)) {}
  ~standard_thread() override { m_thread.join(); }

 private:
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<helper_thread> standard_thread_port::start(std::function<void()> work) {
  try {
    return std::make_unique<standard_thread>(std::move(work));
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace tolb
