#pragma once
// Where Box2D's memory comes from. An arena is one block of memory, taken once and never moved,
// that Box2D allocates from while the arena is current. A world created in it (the b2World
// itself included: NewWorld in scene/BoutBodies.h) has every byte of its state there, and no
// pointer from there leads anywhere else, so copying the arena's used bytes out and back later
// (Save, Restore) returns the world exactly as it was, down to its contacts' impulses.
//
// Each block is as large as first asked for (rounded up to 16 bytes); once released it waits on
// the free list of its power-of-two size for the next request it can hold. The lists, the
// high-water mark and the scratch areas live at the start of the block, so they are saved and
// restored with the rest. A new block is zeroed: nothing Box2D leaves unwritten
// differs between two runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Physics {

class Arena {
  public:
    /// Takes `capacity` bytes (untouched pages cost no memory). Running out aborts the program.
    explicit Arena(size_t capacity);
    /// Whatever still lives in the arena is gone with it.
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /// A zeroed block of at least `size` bytes, aligned to 16.
    void* Allocate(size_t size);
    /// Gives back a block this arena gave.
    void Release(void* memory);
    /// `memory` lies in this arena's block.
    bool Owns(const void* memory) const;

    /// Marks `bytes` at `at`, inside a block this arena gave, as scratch: memory that holds
    /// nothing between two uses (Box2D's stack of a step's temporary arrays), which Save and
    /// Restore leave out. Forgotten when its block is released. At most kScratchAreas at once;
    /// more are ignored (then saved like the rest).
    void SetScratch(const void* at, size_t bytes);
    static constexpr int kScratchAreas = 4;

    /// Bytes from the start of the block that hold anything (the high-water mark).
    size_t used() const;
    /// Copies the used bytes but the scratch into `out` (resized to fit; its memory is kept for
    /// the next Save).
    void Save(std::vector<uint8_t>& out) const;
    /// Copies bytes saved by Save() of this arena back; the scratch keeps whatever it holds.
    /// Every pointer into the arena then means what it meant when they were saved.
    void Restore(const std::vector<uint8_t>& saved);

  private:
    friend void Release(void* memory);
    struct Header;
    Header& header() const;
    /// Calls keep(offset, length) for each stretch of the used bytes outside the scratch that
    /// `h` lists, in order.
    template <typename Keep>
    static void ForEachKept(const Header& h, Keep keep);
    std::unique_ptr<uint8_t[]> block_;
    size_t capacity_;
    Arena* next_;  ///< the arenas alive, for Release
};

/// The arena Box2D allocates from now; null: the C heap.
Arena* Current();
/// The arena of the bout (scene/GamePlay.h), current unless something selects another: made on
/// first use, kept to the end of the program.
Arena& BoutArena();

/// Makes `arena` (null: the C heap) current for this object's lifetime.
class UseArena {
  public:
    explicit UseArena(Arena* arena);
    ~UseArena();
    UseArena(const UseArena&) = delete;
    UseArena& operator=(const UseArena&) = delete;

  private:
    Arena* previous_;
};

}  // namespace Physics
