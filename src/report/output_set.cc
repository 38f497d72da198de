// SPDX-License-Identifier: MIT
#include "tolb/output_set.h"

namespace tolb {

void output_set::add(buffered_output& output) {
  output.m_set = this;
  m_outputs.push_back(&output);
}

void output_set::settle() {
  if (m_failed != nullptr) {
    return;
  }
  // Every output is settled, also behind the first that failed: a stop
  // signal that cut that write short stops the run as a signal, and what
  // the others hold is then written out but where their own writes failed.
  for (buffered_output* output : m_outputs) {
    if (!output->settle() && m_failed == nullptr) {
      hold(*output);
    }
  }
}

buffered_output* output_set::take_failure() {
  if (!failure_pending()) {
    return nullptr;
  }
  m_taken = true;
  return m_failed;
}

void output_set::discard() {
  for (buffered_output* output : m_outputs) {
    output->discard();
  }
}

bool output_set::write_alone() {
  bool given = false;
  for (buffered_output* output : m_outputs) {
    given = output->write_alone() || given;
  }
  return given;
}

void output_set::before_full_write_out(const buffered_output& output) {
  if (m_first != nullptr && m_first != &output) {
    buffered_output* first = m_first;
    m_first = nullptr;
    first->write_out_now();
  }
}

void output_set::hold(buffered_output& output) {
  if (m_failed == nullptr) {
    m_failed = &output;
  }
  for (buffered_output* each : m_outputs) {
    each->m_taking = false;
    each->m_held = true;
  }
}

}  // namespace tolb
