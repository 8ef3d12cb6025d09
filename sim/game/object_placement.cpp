/*
 * Maps page-aligned blocks ahead of time and hands them out as objects that start a fixed offset
 * into their block. take() prefers the object parked by reuse_next(), then a prepared block, then
 * a newly mapped one, so it still works past the planned count.
 */
#include "sim/game/object_placement.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace vornsim {

std::unique_ptr<PlacedObject> PlacedObject::copy() const {
    auto block = std::make_unique<SimBlock>(block_->size());
    // Copies the whole block, the bytes before the offset included; pointers stored in it keep
    // their old targets.
    std::memcpy(reinterpret_cast<void*>(block->address()),
                reinterpret_cast<const void*>(block_->address()), block_->size());
    return std::make_unique<PlacedObject>(std::move(block), offset_);
}

void PlacedObject::clear() {
    std::memset(reinterpret_cast<void*>(block_->address()), 0, block_->size());
}

ObjectPlacer::ObjectPlacer(std::size_t count, std::size_t max_size, std::uint32_t offset,
                           std::uint32_t shuffle)
    : max_size_(max_size), offset_(offset) {
    if (offset % 16 != 0) throw std::invalid_argument("object offset must be a multiple of 16");
    for (std::size_t i = 0; i < count; ++i)
        blocks_.push_back(std::make_unique<SimBlock>(max_size + offset));
    if (shuffle != 0) {
        std::mt19937 rng(shuffle);
        // Fisher-Yates on raw generator output, so a given shuffle number yields the same order
        // with every standard library.
        for (std::size_t i = blocks_.size(); i > 1; --i)
            std::swap(blocks_[i - 1], blocks_[rng() % i]);
    }
    // Handed out from the back.
    std::reverse(blocks_.begin(), blocks_.end());
}

void ObjectPlacer::reuse_next(std::unique_ptr<PlacedObject> object) {
    object->clear();
    reused_ = std::move(object);
}

std::unique_ptr<PlacedObject> ObjectPlacer::take() {
    // The move leaves reused_ null, so a parked object goes out once.
    if (reused_) return std::move(reused_);
    std::unique_ptr<SimBlock> block;
    if (blocks_.empty()) {
        block = std::make_unique<SimBlock>(max_size_ + offset_);
    } else {
        block = std::move(blocks_.back());
        blocks_.pop_back();
    }
    return std::make_unique<PlacedObject>(std::move(block), offset_);
}

}  // namespace vornsim
