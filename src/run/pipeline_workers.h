// SPDX-License-Identifier: MIT
// The pipeline's worker threads: each in turn reads the next block into its
// slot and takes it apart there, ahead of the run, until the file ends.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "run/pipeline.h"
#include "run/pipeline_reads.h"
#include "run/pipeline_ring.h"
#include "tolb/platform.h"

namespace tolb {

class block_workers {
 public:
  // Workers that read through `reads` into the slots of `ring` and make
  // their books as `book` says; all three outlive them.
  block_workers(slot_ring& ring, block_reads& reads, const book_settings& book)
      : m_ring(ring), m_reads(reads), m_book(book) {}
  ~block_workers() { stop(); }
  block_workers(const block_workers&) = delete;
  block_workers& operator=(const block_workers&) = delete;

  // Starts up to `workers` threads from `threads`, each with a slot of its
  // own and one left for the run: as many as can be had, or none.
  void start(thread_port& threads, unsigned workers);
  // Lets every worker go, once each has finished the block in its hands.
  void stop();
  std::size_t count() const { return m_threads.size(); }

 private:
  void work(block_reads::waiter& me);

  slot_ring& m_ring;
  block_reads& m_reads;
  const book_settings& m_book;
  // One place in line for each worker; they outlive the threads.
  std::unique_ptr<block_reads::waiter[]> m_places;
  std::vector<std::unique_ptr<helper_thread>> m_threads;
};

}  // namespace tolb
