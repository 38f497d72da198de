// SPDX-License-Identifier: MIT
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#include "platform/posix/posix_parts.h"
#include "tolb/thread_policy.h"

namespace tolb::posix {
namespace {

// The signals blocked in a helper from its start: all of them, so that the
// run's stop signals reach only the run's own thread, whose key test sees
// them.
void helper_signal_mask(sigset_t& mask) {
  sigfillset(&mask);
}

// The stack is the thread's own mapping, given back to the system once the
// thread is done (the system's threads keep theirs for reuse), so that a run
// whose helpers have gone holds what the run alone holds.
class posix_thread final : public helper_thread {
 public:
  explicit posix_thread(std::function<void()> work) : m_work(std::move(work)) {}
  ~posix_thread() override {
    if (m_started) {
      pthread_join(m_thread, nullptr);
    }
    if (m_stack != nullptr) {
      munmap(m_stack, m_stack_bytes);
    }
  }
  posix_thread(const posix_thread&) = delete;
  posix_thread& operator=(const posix_thread&) = delete;

  // False when no thread could be had.
  bool start() {
    m_stack_bytes = std::max<std::size_t>(thread_policy::k_helper_stack_bytes, PTHREAD_STACK_MIN);
    void* stack = mmap(nullptr, m_stack_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
      return false;
    }
    m_stack = stack;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
      return false;
    }
    if (pthread_attr_setstack(&attributes, m_stack, m_stack_bytes) != 0) {
      pthread_attr_destroy(&attributes);
      return false;
    }
    // The thread starts with the signals blocked here, so that none can
    // reach it before it runs; the run's own thread gets its mask back.
    sigset_t blocked;
    sigset_t before;
    helper_signal_mask(blocked);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    int failed = pthread_create(&m_thread, &attributes, &posix_thread::run, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    m_started = failed == 0;
    return m_started;
  }

 private:
  static void* run(void* self) {
    static_cast<posix_thread*>(self)->m_work();
    return nullptr;
  }

  std::function<void()> m_work;
  pthread_t m_thread{};
  bool m_started = false;
  void* m_stack = nullptr;
  std::size_t m_stack_bytes = 0;
};

// The whole processors a cgroup quota grants ("max" or "quota period" in
// cgroup v2's cpu.max, the two files of v1), rounded up; 0 when none is set.
unsigned quota_processors() {
  long long quota = -1;
  long long period = 0;
  {
    std::ifstream v2("/sys/fs/cgroup/cpu.max");
    std::string first;
    if (v2 >> first >> period && first != "max") {
      quota = std::stoll(first);
    }
  }
  if (quota < 0) {
    std::ifstream v1_quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream v1_period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (!(v1_quota >> quota && v1_period >> period)) {
      quota = -1;
    }
  }
  if (quota <= 0 || period <= 0) {
    return 0;
  }
  return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

}  // namespace

std::unique_ptr<helper_thread> posix_threads::start(std::function<void()> work) {
  auto thread = std::unique_ptr<posix_thread>(new (std::nothrow) posix_thread(std::move(work)));
  if (!thread || !thread->start()) {
    return nullptr;
  }
  return thread;
}

unsigned usable_processors() {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  auto processors = static_cast<unsigned>(online > 0 ? online : 1);
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    processors = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
#endif
  unsigned quota = quota_processors();
  return quota > 0 ? std::min(processors, quota) : processors;
}

}  // namespace tolb::posix
