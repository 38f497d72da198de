// SPDX-License-Identifier: MIT
// Helper threads from the standard library, for systems with no signals to
// keep away from them, and for tests.
#pragma once

#include "tolb/platform.h"

namespace tolb {

class standard_thread_port final : public thread_port {
 public:
  std::unique_ptr<helper_thread> start(std::function<void()> work) override;
};

}  // namespace tolb
