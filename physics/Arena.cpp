#include "Arena.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "box2d/b2_settings.h"

namespace Physics {

namespace {

constexpr size_t kAlign = 16;
constexpr int kSmallestClass = 6;  // requests up to 64 bytes share the first list
constexpr int kClasses = 40;

// Before each block's bytes: its free list, and how many bytes it holds.
struct alignas(kAlign) Prefix {
    uint32_t sizeClass;
    uint32_t capacity;
};

// Blocks of sizes up to 2^c bytes share free list c.
int ClassFor(size_t size) {
    int c = kSmallestClass;
    while ((size_t(1) << c) < size) ++c;
    return c;
}

Arena* alive = nullptr;     // every arena, linked through next_
Arena* selected = nullptr;  // what UseArena chose
bool anySelected = false;   // false: the bout's arena

}  // namespace

// Offsets from the start of the block; 0 ends a free list. Scratch areas by offset and length,
// in increasing order; length 0: none.
struct Arena::Header {
    uint64_t top;
    uint64_t freeLists[kClasses];
    struct Area {
        uint64_t offset, length;
    } scratch[kScratchAreas];
};

template <typename Keep>
void Arena::ForEachKept(const Header& h, Keep keep) {
    uint64_t from = 0;
    for (const Header::Area& area : h.scratch) {
        if (area.length == 0) continue;
        keep(from, area.offset - from);
        from = area.offset + area.length;
    }
    keep(from, h.top - from);
}

Arena::Arena(size_t capacity) : block_(new uint8_t[capacity]), capacity_(capacity), next_(alive) {
    alive = this;
    std::memset(block_.get(), 0, sizeof(Header));
    header().top = (sizeof(Header) + kAlign - 1) / kAlign * kAlign;
}

Arena::~Arena() {
    for (Arena** a = &alive; *a; a = &(*a)->next_)
        if (*a == this) {
            *a = next_;
            break;
        }
}

Arena::Header& Arena::header() const {
    return *reinterpret_cast<Header*>(block_.get());
}

void* Arena::Allocate(size_t size) {
    Header& h = header();
    const int c = ClassFor(size);
    // The first free block of its list that is large enough, else a new one of just its size
    // (the used bytes, which every snapshot copies, stay few).
    uint8_t* at = nullptr;
    for (uint64_t* link = &h.freeLists[c]; *link != 0;) {
        uint8_t* block = block_.get() + *link;
        uint64_t* next = reinterpret_cast<uint64_t*>(block + sizeof(Prefix));
        if (reinterpret_cast<Prefix*>(block)->capacity >= size) {
            *link = *next;
            at = block;
            break;
        }
        link = next;
    }
    if (!at) {
        // Room for the free list's link once released, at least.
        const size_t bytes =
            sizeof(Prefix) + std::max<size_t>(kAlign, (size + kAlign - 1) / kAlign * kAlign);
        if (c >= kClasses || h.top + bytes > capacity_) {
            std::fprintf(stderr, "physics: an arena of %zu bytes is full\n", capacity_);
            std::abort();
        }
        at = block_.get() + h.top;
        h.top += bytes;
        reinterpret_cast<Prefix*>(at)->capacity = uint32_t(bytes - sizeof(Prefix));
    }
    std::memset(at + sizeof(Prefix), 0, reinterpret_cast<Prefix*>(at)->capacity);
    reinterpret_cast<Prefix*>(at)->sizeClass = uint32_t(c);
    return at + sizeof(Prefix);
}

void Arena::SetScratch(const void* at, size_t bytes) {
    Header& h = header();
    const uint64_t offset = uint64_t(static_cast<const uint8_t*>(at) - block_.get());
    for (Header::Area& area : h.scratch) {
        if (area.length != 0) continue;
        area = {offset, bytes};
        // In increasing order, the empty slots last.
        std::sort(std::begin(h.scratch), std::end(h.scratch),
                  [](const Header::Area& a, const Header::Area& b) {
                      if ((a.length == 0) != (b.length == 0)) return b.length == 0;
                      return a.offset < b.offset;
                  });
        return;
    }
}

void Arena::Release(void* memory) {
    Header& h = header();
    uint8_t* at = static_cast<uint8_t*>(memory) - sizeof(Prefix);
    // Scratch inside the block goes with it.
    const uint64_t begin = uint64_t(at - block_.get());
    const uint64_t end = begin + sizeof(Prefix) + reinterpret_cast<Prefix*>(at)->capacity;
    for (Header::Area& area : h.scratch)
        if (area.length != 0 && area.offset >= begin && area.offset < end) area = {0, 0};
    const uint32_t c = reinterpret_cast<Prefix*>(at)->sizeClass;
    std::memcpy(at + sizeof(Prefix), &h.freeLists[c], sizeof(uint64_t));
    h.freeLists[c] = uint64_t(at - block_.get());
}

bool Arena::Owns(const void* memory) const {
    const uint8_t* p = static_cast<const uint8_t*>(memory);
    return p >= block_.get() && p < block_.get() + capacity_;
}

size_t Arena::used() const {
    return size_t(header().top);
}

void Arena::Save(std::vector<uint8_t>& out) const {
    size_t kept = 0;
    ForEachKept(header(), [&](uint64_t, uint64_t length) { kept += length; });
    out.resize(kept);
    uint8_t* to = out.data();
    ForEachKept(header(), [&](uint64_t offset, uint64_t length) {
        std::memcpy(to, block_.get() + offset, length);
        to += length;
    });
}

void Arena::Restore(const std::vector<uint8_t>& saved) {
    // The header saved, at the start, says which stretches follow.
    Header h;
    std::memcpy(&h, saved.data(), sizeof h);
    const uint8_t* from = saved.data();
    ForEachKept(h, [&](uint64_t offset, uint64_t length) {
        std::memcpy(block_.get() + offset, from, length);
        from += length;
    });
}

Arena& BoutArena() {
    // Room for a few worlds at once (a bout's next one is built before the last goes). Never
    // destroyed: the application takes down the bout it still holds as the program ends, after
    // every static made later than itself (this one included) is gone.
    static Arena* bout = new Arena(32u << 20);
    return *bout;
}

Arena* Current() {
    return anySelected ? selected : &BoutArena();
}

UseArena::UseArena(Arena* arena) : previous_(Current()) {
    selected = arena;
    anySelected = true;
}

UseArena::~UseArena() {
    selected = previous_;
}

void* Allocate(int32 size) {
    if (Arena* a = Current()) return a->Allocate(size_t(size));
    void* memory = std::malloc(size_t(size));
    if (!memory) std::abort();
    return memory;
}

void Release(void* memory) {
    if (!memory) return;
    for (Arena* a = alive; a; a = a->next_)
        if (a->Owns(memory)) return a->Release(memory);
    std::free(memory);
}

}  // namespace Physics
