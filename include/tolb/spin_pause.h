// SPDX-License-Identifier: MIT
// The pause of a thread that spins while it waits for another: it tells
// the processor that the loop waits, so that the core's other thread and
// the memory system are not kept busy by it.
#pragma once

namespace tolb {

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace tolb
