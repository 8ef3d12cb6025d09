#pragma once
// The script natives the game answers through the host, by hash.

#include <cstdint>
#include <vector>

#include "sim/game/vehicles.h"
#include "sim/host/stand_in_host.h"

namespace vornsim {

class GameNatives {
  public:
    GameNatives(StandInHost& host, VehicleWorld& world);
    ~GameNatives();
    GameNatives(const GameNatives&) = delete;
    GameNatives& operator=(const GameNatives&) = delete;

  private:
    void on(std::uint64_t hash, NativeHandler handler);

    StandInHost& host_;
    std::vector<std::uint64_t> hashes_;
};

}  // namespace vornsim
