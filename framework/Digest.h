#pragma once
// A 32-bit fingerprint of bytes (FNV-1a): two machines compare their game states by it. It
// tells accidents apart, not tampering.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Framework {

class Digest {
  public:
    void AddBytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 16777619u;
    }
    /// One number or flag, by its bytes (floats bit for bit). Only types without padding.
    template <typename T>
    void Add(T v) {
        static_assert(std::is_arithmetic_v<T>, "add a record field by field: padding is noise");
        AddBytes(&v, sizeof v);
    }
    uint32_t value() const { return value_; }

  private:
    uint32_t value_ = 2166136261u;
};

}  // namespace Framework
