#pragma once
// The whole state of a net match at the start of a frame, to go back to it exactly: net play
// predicts the other machine's input, and when a guess proves wrong it restores the frame
// where they parted and plays on from there with the right input (net/Rollback.h).
//
// A snapshot is the bout's arena as bytes (the physics world with everything it holds, see
// physics/Arena.h), a copy of the current screen (its plain fields; a bout's copy points into
// the arena, which restoring puts back too), the application's frame counter, rules and both
// players' button histories, and the random generator. Nothing else decides what comes next:
// the state checksum below covers the same things, and the sync test (tests/SnapshotTest.cpp)
// holds the two together. Only net play takes snapshots: local play never pays for them.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "framework/Application.h"
#include "framework/InputControl.h"

namespace Scene {

class Snapshot {
  public:
    Snapshot();
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    /// Takes the state of `app` now (keeps its memory for the next Take). False when the
    /// current screen is one net play never shows (nothing taken).
    bool Take(const Framework::Application& app);
    /// Makes `app` what it was at Take(): the current screen is deleted and a copy of the saved
    /// one takes its place (without OnEnter: it was entered before). Only after a Take() that
    /// returned true.
    void Restore(Framework::Application& app) const;
    /// Bytes this snapshot holds (the arena's used bytes and the rest).
    size_t bytes() const;

  private:
    std::vector<uint8_t> arena_;
    Framework::SceneBase* scene_ = nullptr;  ///< owned copy, owning nothing outside itself
    int32_t frameCount_ = 0;
    int32_t win_ = 0, gallery_ = 0, roof_ = 0;
    bool halfDraw_ = false;
    int32_t rawBits_[2] = {};
    Framework::ButtonState buttons_[2][Framework::ButtonCount];
    std::mt19937 random_;
};

}  // namespace Scene
