// SPDX-License-Identifier: MIT
// The call tracer of the trace build (TOLB_TRACE_CALLS): linked into the
// traced program only, never into the shipped one. It keeps every function
// entry and exit of the instrumented code and the program's reads and
// writes, in one array in memory, and writes the
// array to a file when the process ends. Each event's place in the array is
// its sequence number, taken by one atomic addition, so the events of all
// threads fall in one order.
//
//   TOLB_TRACE_FILE=path   where the trace goes (nothing is kept without it)
//   TOLB_TRACE_MARK=text   the text of the record followed: reads and writes
//                          whose bytes hold it say so
//   TOLB_TRACE_SLOTS=n     room for n slots (16 bytes each; 48M by default)
//   TOLB_TRACE_WATCH=addr  watch that address (decimal) from the process's
//                          first thread: the first of its events to find the
//                          mark's first bytes there is kept as a watch event,
//                          so that a copy made by the program's own stores,
//                          not by memcpy, is seen. With the addresses not
//                          randomised (setarch -R), a run finds the address
//                          and the next watches it.
//
// The file is the array of slots: {u64 value, u32 thread, u32 kind}. Slot 0
// holds the number of slots taken, slot 1 the run-time address of
// tolb_trace_anchor (to undo the load offset), then one slot per entry or
// exit and two per data event (the second holding the size and the file
// descriptor, with its high bit set when the bytes hold the mark).
//
// The tracer is compiled without instrumentation and defines read and
// write for the program; it must not call them itself.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum kind : std::uint32_t {
  k_enter = 1,
  k_exit = 2,
  k_read = 3,
  k_write = 4,
  k_data_size = 6,
  k_watch = 8,
};

struct slot {
  std::uint64_t value;
  std::uint32_t thread;
  std::uint32_t kind;
};

slot* g_slots = nullptr;
std::size_t g_room = 0;
std::atomic<std::size_t> g_taken{2};
bool g_on = false;
const char* g_file = nullptr;
const char* g_mark = nullptr;
std::size_t g_mark_size = 0;
thread_local std::uint32_t t_thread = 0;
const unsigned char* g_watch = nullptr;
std::uint32_t g_watch_thread = 0;

std::uint32_t this_thread() {
  if (t_thread == 0) {
    t_thread = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  }
  return t_thread;
}

bool holds_text(const void* data, std::size_t size) {
  if (g_mark_size == 0 || size < g_mark_size) {
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto first = static_cast<unsigned char>(g_mark[0]);
  for (std::size_t i = 0; i + g_mark_size <= size; ++i) {
    if (bytes[i] != first)
      continue;
    std::size_t k = 1;
    while (k < g_mark_size && bytes[i + k] == static_cast<unsigned char>(g_mark[k]))
      ++k;
    if (k == g_mark_size)
      return true;
  }
  return false;
}

void keep(std::uint32_t what, std::uint64_t value) {
  std::size_t at = g_taken.fetch_add(1, std::memory_order_relaxed);
  if (at < g_room) {
    g_slots[at] = slot{value, this_thread(), what};
  }
}

void keep_data(std::uint32_t what, const void* where, std::size_t size, int fd) {
  std::size_t at = g_taken.fetch_add(2, std::memory_order_relaxed);
  if (at + 1 < g_room) {
    g_slots[at] = slot{reinterpret_cast<std::uint64_t>(where), this_thread(), what};
    g_slots[at + 1] = slot{size, static_cast<std::uint32_t>(fd), k_data_size};
  }
}

// The mark's first bytes at the watched place: the first time they are
// there, the store was made since the thread's event before. The place is
// looked at only while it is mapped.
void look_at_watch() {
  const unsigned char* at = g_watch;
  if (at == nullptr || this_thread() != g_watch_thread) {
    return;
  }
  std::size_t size = g_mark_size < 8 ? g_mark_size : 8;
  auto page = reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t{4095};
  unsigned char resident[2];
  std::size_t span = reinterpret_cast<std::uintptr_t>(at) + size - page;
  if (::syscall(SYS_mincore, page, span, resident) != 0) {
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (at[i] != static_cast<unsigned char>(g_mark[i]))
      return;
  }
  g_watch = nullptr;
  keep_data(k_watch, at, size, 0);
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    long done = ::syscall(SYS_write, fd, data, size);
    if (done <= 0)
      return;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

}  // namespace

extern "C" {

void tolb_trace_anchor() {}

__attribute__((constructor)) static void tolb_trace_start() {
  g_file = std::getenv("TOLB_TRACE_FILE");
  if (g_file == nullptr || *g_file == '\0') {
    return;
  }
  g_mark = std::getenv("TOLB_TRACE_MARK");
  g_mark_size = g_mark != nullptr ? std::strlen(g_mark) : 0;
  const char* room = std::getenv("TOLB_TRACE_SLOTS");
  if (const char* watch = std::getenv("TOLB_TRACE_WATCH")) {
    g_watch = reinterpret_cast<const unsigned char*>(std::strtoull(watch, nullptr, 10));
    g_watch_thread = static_cast<std::uint32_t>(::getpid());
  }
  g_room = room != nullptr ? std::strtoull(room, nullptr, 10) : (std::size_t{48} << 20);
  void* got = ::mmap(nullptr, g_room * sizeof(slot), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (got == MAP_FAILED) {
    return;
  }
  g_slots = static_cast<slot*>(got);
  g_slots[1] = slot{reinterpret_cast<std::uint64_t>(&tolb_trace_anchor), 0, 0};
  g_on = true;
}

__attribute__((destructor)) static void tolb_trace_end() {
  if (!g_on) {
    return;
  }
  g_on = false;
  std::size_t taken = g_taken.load();
  g_slots[0] = slot{taken, 0, 0};
  std::size_t kept = taken < g_room ? taken : g_room;
  int fd =
      static_cast<int>(::syscall(SYS_openat, AT_FDCWD, g_file, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd < 0) {
    return;
  }
  write_all(fd, reinterpret_cast<const char*>(g_slots), kept * sizeof(slot));
  ::syscall(SYS_close, fd);
}

void __cyg_profile_func_enter(void* fn, void*) {
  if (!g_on)
    return;
  look_at_watch();
  keep(k_enter, reinterpret_cast<std::uint64_t>(fn));
}

void __cyg_profile_func_exit(void* fn, void*) {
  if (!g_on)
    return;
  look_at_watch();
  keep(k_exit, reinterpret_cast<std::uint64_t>(fn));
}

ssize_t read(int fd, void* buffer, size_t size) {
  long got = ::syscall(SYS_read, fd, buffer, size);
  if (g_on && got > 0) {
    unsigned marked = holds_text(buffer, static_cast<std::size_t>(got)) ? 0x80000000u : 0;
    keep_data(k_read, buffer, static_cast<std::size_t>(got),
              static_cast<int>(static_cast<unsigned>(fd) | marked));
  }
  return got;
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) {
  return read(fd, buffer, size);
}

ssize_t write(int fd, const void* data, size_t size) {
  if (g_on) {
    // The high bit of the descriptor: the bytes hold the mark.
    unsigned marked = holds_text(data, size) ? 0x80000000u : 0;
    keep_data(k_write, data, size, static_cast<int>(static_cast<unsigned>(fd) | marked));
  }
  return ::syscall(SYS_write, fd, data, size);
}

}  // extern "C"
