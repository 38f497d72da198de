// SPDX-License-Identifier: MIT
#include "tolb/payee_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolb {
namespace {

constexpr hash_key k_known_key{0x0123456789abcdefull, 0xfedcba9876543210ull};

// Names that all share the low `bits` bits of their hash under `key`, found
// by trying names in turn: what an export made against a known key could
// hold.
std::vector<std::string> colliding_names(hash_key key, std::size_t count, unsigned bits) {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; names.size() < count; ++i) {
    std::string name = "PAYEE " + std::to_string(i);
    if ((hash_payee_name(name, key) & mask) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// Every name put in, then every name found again; the index slots looked
// at for all of it.
std::uint64_t probes_for(payee_ledger& ledger, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::uint64_t hash = ledger.hash(name);
    EXPECT_EQ(ledger.find(name, hash), nullptr);
    EXPECT_NE(ledger.append(name, hash), nullptr);
  }
  for (const std::string& name : names) {
    payee_node* node = ledger.find(name);
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
      EXPECT_EQ(std::string(node->name, node->name_size), name);
    }
  }
  return ledger.probes();
}

TEST(payee_ledger, names_chosen_against_a_known_key_cost_few_probes_under_the_run_key) {
  // 2,000 names in an index of 4,096 slots: sharing 12 bits they share
  // their first slot at every size the index grows through.
  const std::size_t count = 2000;
  std::vector<std::string> names = colliding_names(k_known_key, count, 12);

  // Under the key they were chosen for, every search walks past all the
  // names before it: the names do collide.
  payee_ledger known(k_known_key);
  EXPECT_GT(probes_for(known, names), count * count / 4);

  // Under a key drawn for the run, the same names spread out: a few probes
  // each.
  payee_ledger drawn;
  EXPECT_LT(probes_for(drawn, names), count * 8);
  EXPECT_EQ(drawn.payee_count, static_cast<std::int64_t>(count));
}

TEST(payee_ledger, keys_drawn_for_two_runs_differ) {
  payee_ledger first;
  payee_ledger second;
  EXPECT_NE(first.hash("CITY WATER"), second.hash("CITY WATER"));
}

TEST(payee_ledger, names_alike_but_for_length_or_trailing_bytes_are_apart) {
  payee_ledger ledger;
  std::vector<std::string> names = {
      "", "A", std::string("A\0", 2), "AB", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJKLMNOP",
      "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQRSTUVWXY",
      // The longest the words compare, and
      // the longer names a node keeps.
      std::string(32, 'N'), std::string(33, 'N'), std::string(34, 'N'),
      std::string(16, 'N') + "M" + std::string(16, 'N')};
  for (const std::string& name : names) {
    ASSERT_NE(ledger.append(name, ledger.hash(name)), nullptr);
  }
  for (const std::string& name : names) {
    payee_node* node = ledger.find(name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(std::string(node->name, node->name_size), name);
  }
}

}  // namespace
}  // namespace tolb
