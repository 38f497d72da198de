// SPDX-License-Identifier: MIT
#include "tolb/standard_threads.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace tolb {
namespace {

class standard_thread final : public helper_thread {
 public:
  explicit standard_thread(std::function<void()> work) : m_thread(std::move(work)) {}
  ~standard_thread() override { m_thread.join(); }

 private:
  std::thread m_thread;
};

// Beyond this the run itself is the limit: more workers only take memory
// (a block and its book each) and processors from the rest of the machine.
constexpr unsigned k_most_scan_workers = 8;
// A number past any machine, for a setting that asks for too many.
constexpr unsigned k_most_set_workers = 64;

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

unsigned scan_workers_for(unsigned processors) {
  if (processors <= 1) {
    return 0;
  }
  return std::min(processors - 1, k_most_scan_workers);
}

std::optional<unsigned> scan_workers_from(const char* setting) {
  if (setting == nullptr || *setting == '\0') {
    return std::nullopt;
  }
  const char* end = setting + std::strlen(setting);
  unsigned value = 0;
  auto [stop, error] = std::from_chars(setting, end, value);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return std::min(value, k_most_set_workers);
}

}  // namespace tolb
