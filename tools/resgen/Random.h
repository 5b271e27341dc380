// The generator's own random numbers, so the pictures and sounds never depend on the C library
// and come out the same on every machine.
#pragma once

#include <cstdint>

/// A xorshift generator; the same seed always gives the same sequence. The seed must not be 0.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    /// A whole number from lo to hi, both included.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
    /// A number from 0 up to, but not including, 1.
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};
