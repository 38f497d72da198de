// SPDX-License-Identifier: MIT
// The pipeline hands the run every block of the export in the file's order,
// whoever reads and takes it apart: the reads one at a time and in order,
// none after the file ended or failed, and once the helpers are given back
// the blocks they read ahead are read again from where the run is.
#include "run/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/standard_threads.h"
#include "support/fake_platform.h"

namespace tolb {
namespace {

// An export in memory whose reads note where each began, and whether
// another was under way meanwhile.
class watched_file final : public input_file {
 public:
  explicit watched_file(std::string bytes) : m_bytes(std::move(bytes)) {}

  std::ptrdiff_t read(char* buffer, std::size_t size) override {
    if (m_reading.exchange(true)) {
      overlapped = true;
    }
    offsets.push_back(m_at);
    std::ptrdiff_t got = -1;
    if (offsets.size() != fail_read_at) {
      std::size_t count = std::min(size, m_bytes.size() - m_at);
      std::memcpy(buffer, m_bytes.data() + m_at, count);
      m_at += count;
      got = static_cast<std::ptrdiff_t>(count);
    }
    m_reading = false;
    return got;
  }
  bool seek(std::uint64_t offset) override {
    m_at = static_cast<std::size_t>(offset);
    return true;
  }
  std::uint64_t size() override { return m_bytes.size(); }

  std::size_t fail_read_at = 0;  // the k-th read fails
  std::atomic<bool> overlapped{false};
  std::vector<std::uint64_t> offsets;  // of each read

 private:
  std::string m_bytes;
  std::size_t m_at = 0;
  std::atomic<bool> m_reading{false};
};

// Some forty blocks of records, the last block short.
std::string many_blocks() {
  std::string bytes;
  for (int i = 0; bytes.size() < 40 * export_stream::block_size + 1000; ++i) {
    bytes += "D 1/ 5/93\nT-" + std::to_string(i % 900 + 1) + ".25\nNE-PMT\nPPAYEE " +
             std::to_string(i % 37) + "\n^\n";
  }
  return bytes;
}

struct blocks_seen {
  std::string bytes;
  std::vector<std::uint64_t> offsets;
  bool failed = false;
  export_block last;
};

// Asks for blocks until the end, a failed one, or `most` of them.
blocks_seen take_blocks(block_source& source, std::size_t most = ~std::size_t{0}) {
  blocks_seen seen;
  for (std::size_t i = 0; i < most; ++i) {
    export_block block = source.next_block();
    if (block.failed) {
      seen.failed = true;
      break;
    }
    if (block.size == 0) {
      break;
    }
    EXPECT_EQ(block.data[block.size], '\0');
    seen.offsets.push_back(seen.bytes.size());
    seen.bytes.append(block.data, block.size);
    seen.last = block;
  }
  return seen;
}

TEST(pipeline, hands_out_every_block_in_the_files_order_with_one_read_at_a_time) {
  const std::string bytes = many_blocks();
  const std::size_t blocks =
      (bytes.size() + export_stream::block_size - 1) / export_stream::block_size;
  struct case_ {
    unsigned workers;
    std::uint64_t fail_slots_from;
  };
  const case_ cases[] = {{0, 0}, {1, 0}, {3, 0}, {8, 0}, {3, 3}, {8, 2}};
  for (const case_& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, slots refused from " +
                 std::to_string(c.fail_slots_from));
    watched_file file(bytes);
    testing::fake_memory memory;
    memory.fail_slots_from = c.fail_slots_from;
    standard_thread_port threads;
    auto source = start_pipeline(file, 0, memory, &threads, c.workers, {});
    ASSERT_NE(source, nullptr);
    blocks_seen seen = take_blocks(*source);
    EXPECT_FALSE(seen.failed);
    EXPECT_TRUE(seen.bytes == bytes);
    source.reset();
    EXPECT_FALSE(file.overlapped);
    // Each block read once, in order, and one read more that met the end.
    ASSERT_EQ(file.offsets.size(), blocks + 1);
    for (std::size_t i = 0; i < file.offsets.size(); ++i) {
      EXPECT_EQ(file.offsets[i],
                std::min<std::uint64_t>(i * export_stream::block_size, bytes.size()));
    }
  }
}

TEST(pipeline, reads_nothing_after_a_failed_read) {
  const std::string bytes = many_blocks();
  for (unsigned workers : {0u, 3u, 8u}) {
    for (std::size_t fail : {1u, 2u, 7u, 30u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, read " + std::to_string(fail) + " fails");
      watched_file file(bytes);
      file.fail_read_at = fail;
      testing::fake_memory memory;
      standard_thread_port threads;
      auto source = start_pipeline(file, 0, memory, &threads, workers, {});
      ASSERT_NE(source, nullptr);
      blocks_seen seen = take_blocks(*source);
      EXPECT_TRUE(seen.failed);
      EXPECT_EQ(seen.offsets.size(), fail - 1);
      EXPECT_TRUE(seen.bytes == bytes.substr(0, (fail - 1) * export_stream::block_size));
      source.reset();
      EXPECT_EQ(file.offsets.size(), fail);
      EXPECT_FALSE(file.overlapped);
    }
  }
}

TEST(pipeline, given_back_goes_on_alone_from_the_block_at_hand) {
  const std::string bytes = many_blocks();
  for (std::size_t taken : {1u, 5u, 23u}) {
    SCOPED_TRACE(std::to_string(taken) + " blocks taken first");
    watched_file file(bytes);
    testing::fake_memory memory;
    standard_thread_port threads;
    auto source = start_pipeline(file, 0, memory, &threads, 3, {});
    ASSERT_NE(source, nullptr);
    blocks_seen first = take_blocks(*source, taken);
    EXPECT_TRUE(source->give_back());
    // The block at hand stays where it was; the rest follow it.
    EXPECT_TRUE(std::string(first.last.data, first.last.size) ==
                bytes.substr(first.offsets.back(), first.last.size));
    blocks_seen rest = take_blocks(*source);
    EXPECT_TRUE(first.bytes + rest.bytes == bytes);
    // Nothing more to give back.
    EXPECT_FALSE(source->give_back());
  }
}

TEST(pipeline, alone_has_nothing_to_give_back) {
  watched_file file(many_blocks());
  testing::fake_memory memory;
  auto source = start_pipeline(file, 0, memory, nullptr, 0, {});
  ASSERT_NE(source, nullptr);
  take_blocks(*source, 3);
  EXPECT_FALSE(source->give_back());
}

}  // namespace
}  // namespace tolb
