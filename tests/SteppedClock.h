#pragma once
// The clock every net session's times follow (ENet's), stepped by a test, so that no test waits
// out the seconds of finding the way; put back on the real one afterwards.
#include <chrono>
#include <cstdint>

#include "net/Session.h"

namespace Harness {

class SteppedClock {
  public:
    explicit SteppedClock(uint32_t startMs) { Set(startMs); }
    ~SteppedClock() {
        // ENet's own reading: milliseconds of the real-time clock.
        const auto real = std::chrono::system_clock::now().time_since_epoch();
        Net::Session::SetClock(
            uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(real).count()));
    }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    void Set(uint32_t ms) { Net::Session::SetClock(ms); }
};

}  // namespace Harness
