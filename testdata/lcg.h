// The one linear congruential generator of the generated benchmark data: a fixed stream from a
// seed, the same on every machine, cheaper than the run-time's generators and independent of
// them (a benchmark's data must not move when the simulation's streams change).
//
//   testdata::Lcg lcg(2024);
//   const double u = lcg.next24();  // uniform in [0, 1), 24 bits
#pragma once

#include <cstdint>

namespace testdata {

class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}
  // The next state (Knuth's MMIX multiplier and increment).
  std::uint64_t bits() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_;
  }
  // Uniform in [0, 1) from the top 24 or 53 bits of the next state.
  double next24() { return static_cast<double>(bits() >> 40) / static_cast<double>(1ULL << 24); }
  double next53() { return static_cast<double>(bits() >> 11) / static_cast<double>(1ULL << 53); }

 private:
  std::uint64_t state_;
};

}  // namespace testdata
