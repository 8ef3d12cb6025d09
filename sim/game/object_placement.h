#pragma once
// Where the game puts its objects: each in pages of its own (so that a page under one object can
// be protected), at an offset from the page start, and in an order of its own choosing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/game/sim_memory.h"

namespace vornsim {

// One game object and the pages that hold it.
class PlacedObject {
  public:
    PlacedObject(std::unique_ptr<SimBlock> block, std::uint64_t offset)
        : block_(std::move(block)), offset_(offset) {}

    std::uint64_t address() const { return block_->address() + offset_; }
    SimBlock* block() const { return block_.get(); }
    // A new object at the same offset in fresh pages, holding a copy of this one's bytes.
    std::unique_ptr<PlacedObject> copy() const;
    // Zero again, for the game to build another object in the same place.
    void clear();

  private:
    std::unique_ptr<SimBlock> block_;
    std::uint64_t offset_;
};

// Allocates `count` objects of up to `max_size` bytes at once and hands them out in the order
// drawn from `shuffle` (allocation order when it is 0).
class ObjectPlacer {
  public:
    ObjectPlacer(std::size_t count, std::size_t max_size, std::uint32_t offset,
                 std::uint32_t shuffle);

    std::unique_ptr<PlacedObject> take();
    // The next take() hands out `object` (cleared), as a game that pools its objects does.
    void reuse_next(std::unique_ptr<PlacedObject> object);

  private:
    std::unique_ptr<PlacedObject> reused_;
    std::vector<std::unique_ptr<SimBlock>> blocks_;
    std::size_t max_size_;
    std::uint32_t offset_;
};

}  // namespace vornsim
