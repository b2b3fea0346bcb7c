#pragma once
// The port-level code on a simulated IDE channel: a port bus with the primary channel at 0x1F0,
// the engine state and the task-file code over them, all on virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lowlevel/port_atapi.h"
#include "sim/port_bus.h"

namespace lowlevel::testing {

inline constexpr std::uint16_t kPrimary = 0x1F0;

using WriteList = std::vector<std::pair<std::uint16_t, std::uint16_t>>;  // (port, value)

// A chip on the controller's SPI bus that answers every request with a fixed three-byte id and
// keeps what it was sent.
class FixedIdChip final : public sim::SpiDevice {
public:
    void Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        sent.emplace_back(out.begin(), out.end());
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = i < id.size() ? id[i] : 0xFF;
    }
    std::array<std::uint8_t, 3> id{0xBF, 0x25, 0x8E};
    std::vector<std::vector<std::uint8_t>> sent;
};

inline sim::IdeUnitConfig Atapi(const std::string& product = "DVD-RW ZR-2000") {
    sim::DriveConfig drive;
    drive.product = product;
    sim::IdeUnitConfig config;
    config.identity = sim::IdentityFromConfig(drive);
    return config;
}

class PortFixture : public ::testing::Test {
protected:
    PortFixture() : bus(clock), atapi(bus, clock, state) { primary = &bus.AddChannel(kPrimary); }

    sim::IdeUnit& Master(sim::IdeUnitConfig config = Atapi()) {
        sim::IdeUnit& unit = primary->Attach(0, std::move(config), clock);
        unit.AttachSpi(&chip);
        return unit;
    }
    sim::IdeUnit& Slave(sim::IdeUnitConfig config = Atapi()) { return primary->Attach(1, std::move(config), clock); }

    // Makes the master the unit in work, as an update does.
    void Work(std::uint8_t select = kMasterSelect) {
        state.basePort = kPrimary;
        state.driveSelect = select;
        state.commandTimeout = 1.0F;
    }
    // Unlocks and enters flash mode and chooses its layout.
    bool InFlashMode() {
        Work();
        atapi.UnlockLowLevelFlash();
        return atapi.EnterFlashMode() && atapi.SelectFlashProtocol({});
    }
    // WriteList to the port bus since recording started, as (port, value) pairs.
    WriteList BusWrites() const {
        WriteList writes;
        for (const auto& access : bus.Recorded())
            if (access.write) writes.emplace_back(access.port, access.value);
        return writes;
    }

    sim::FakeClock clock;
    sim::PortBus bus;
    sim::IdeChannel* primary = nullptr;
    FixedIdChip chip;
    PortEngineState state;
    PortAtapi atapi;
};

}  // namespace lowlevel::testing
