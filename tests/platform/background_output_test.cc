// SPDX-License-Identifier: MIT
#include "platform/background_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/standard_threads.h"

namespace tolb {
namespace {

// Records what reaches it; the k-th write fails.
class recording_file final : public output_file {
 public:
  recording_file(std::string& bytes, int fail_at) : m_bytes(bytes), m_fail_at(fail_at) {}
  bool write(const char* data, std::size_t size) override {
    if (++m_writes == m_fail_at) {
      return false;
    }
    m_bytes.append(data, size);
    return true;
  }
  bool empty() override { return true; }
  bool close() override { return true; }

 private:
  std::string& m_bytes;
  int m_fail_at;
  int m_writes = 0;
};

TEST(background_output, writes_every_block_in_order) {
  standard_thread_port threads;
  std::string bytes;
  auto file = written_in_background(std::make_unique<recording_file>(bytes, 0),
                                    start_background_writer(threads));
  std::string want;
  // Every third block handed over whole, the writer's block coming back in
  // its place, which is then filled anew; the blocks copied are longer than
  // the whole ones.
  constexpr std::size_t k_capacity = 300;
  auto whole = std::make_unique<char[]>(k_capacity);
  for (int i = 0; i < 2000; ++i) {
    bool handed_whole = i % 3 == 0;
    // After a whole one, a copied block longer than it: the writer's block
    // must grow again.
    std::size_t size = handed_whole ? 1 + static_cast<std::size_t>(i) % k_capacity
                                    : 2 * k_capacity - static_cast<std::size_t>(i) % 7;
    std::string block(size, static_cast<char>('a' + i % 26));
    want += block;
    if (handed_whole) {
      block.copy(whole.get(), block.size());
      ASSERT_TRUE(file->write_block(whole, block.size(), k_capacity));
      ASSERT_NE(whole, nullptr);
    } else {
      ASSERT_TRUE(file->write(block.data(), block.size()));
    }
  }
  EXPECT_TRUE(file->close());
  EXPECT_TRUE(bytes == want);
}

TEST(background_output, a_failed_write_is_told_later_and_nothing_follows_it) {
  for (int fail_at : {1, 2, 5}) {
    SCOPED_TRACE("write " + std::to_string(fail_at) + " fails");
    standard_thread_port threads;
    std::string bytes;
    auto file = written_in_background(std::make_unique<recording_file>(bytes, fail_at),
                                      start_background_writer(threads));
    bool told = false;
    int written = 0;
    for (int i = 0; i < 10 && !told; ++i) {
      told = !file->write("block", 5);
      written += told ? 0 : 1;
    }
    // Told at a later write, or at the latest at the close.
    EXPECT_FALSE(file->close());
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(5 * (fail_at - 1)));
    // The failing write itself was handed over and taken.
    EXPECT_GE(written, fail_at);
  }
}

}  // namespace
}  // namespace tolb
