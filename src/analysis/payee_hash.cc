// SPDX-License-Identifier: MIT
#include "analysis/payee_hash.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace tolb {
namespace {

__extension__ typedef unsigned __int128 wide_product;

// The two halves of the full product folded into one: every bit of each
// factor reaches every bit of the result.
std::uint64_t folded_product(std::uint64_t a, std::uint64_t b) {
  wide_product product = static_cast<wide_product>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Up to eight bytes as a number, zeros behind; the length goes into the
// hash apart, so that trailing zeros cannot make two names alike. A short
// name is read in two overlapping loads rather than by a copy of its
// length, which would be a library call.
std::uint64_t word_at(const char* bytes, std::size_t size) {
  if (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
  }
  if (size >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + size - 4, 4);
    return low | (std::uint64_t{high} << (8 * (size - 4)));
  }
  if (size == 0) {
    return 0;
  }
  auto at = [bytes](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  };
  return at(0) | at(size / 2) | at(size - 1);
}

constexpr std::uint64_t k_mix0 = 0xa0761d6478bd642full;
constexpr std::uint64_t k_mix1 = 0xe7037ed1a0b428dbull;
constexpr std::uint64_t k_mix2 = 0x8ebc6af09c88c6e3ull;

}  // namespace

hash_key drawn_hash_key() {
  hash_key key;
  try {
    std::random_device source;
    key.k0 = (std::uint64_t{source()} << 32) ^ source();
    key.k1 = (std::uint64_t{source()} << 32) ^ source();
  } catch (...) {
    // No randomness to be had: the time and an address still differ from
    // run to run.
    auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k0 = folded_product(now ^ k_mix0, reinterpret_cast<std::uintptr_t>(&key) ^ k_mix1);
    key.k1 = folded_product(key.k0 ^ k_mix2, now ^ k_mix1);
  }
  return key;
}

std::uint64_t hash_payee_name(std::string_view name, hash_key key) {
  // Sixteen bytes at a step, each step one full product of two keyed words:
  // names are short and every payment hashes one.
  const char* at = name.data();
  std::size_t left = name.size();
  std::uint64_t state = key.k0 ^ (name.size() * k_mix0);
  do {
    std::uint64_t a = word_at(at, left);
    std::uint64_t b = left > 8 ? word_at(at + 8, left - 8) : 0;
    state = folded_product(a ^ key.k1 ^ state, b ^ k_mix1 ^ key.k0);
    std::size_t step = std::min<std::size_t>(left, 16);
    at += step;
    left -= step;
  } while (left > 0);
  return folded_product(state ^ k_mix2, name.size() ^ key.k1 ^ k_mix0);
}

}  // namespace tolb
