// What the port-level channel costs a serial-flash update: the buffer exchanges of a 1 MiB image
// written in 256-byte page-program blocks with read-back, through the task-file registers of the
// simulated IDE channel at one microsecond per port access. The chip answers at once, so the
// figures are the channel's share alone; the chip's program and erase times come on top.
// Prints figures; not a test.

#include <chrono>
#include <cstdio>
#include <vector>

#include "lowlevel/port_atapi.h"
#include "sim/port_bus.h"

namespace {

// A chip that takes everything and answers 0xFF at once.
class QuietChip final : public sim::SpiDevice {
public:
    void Transact(std::span<const std::uint8_t>, std::span<std::uint8_t> in) override {
        for (auto& byte : in) byte = 0xFF;
    }
};

constexpr std::uint32_t kImageBytes = 1024 * 1024;
constexpr std::uint32_t kBlock = 256;

void Run(std::uint8_t layoutStatus) {
    sim::FakeClock clock;
    sim::PortBus bus(clock);
    QuietChip chip;
    sim::IdeUnitConfig config;
    config.flashModeStatus = layoutStatus;
    config.flashModeNeedsUnlock = false;
    bus.AddChannel(0x1F0).Attach(0, config, clock).AttachSpi(&chip);
    lowlevel::PortEngineState state;
    state.basePort = 0x1F0;
    state.driveSelect = lowlevel::kMasterSelect;
    lowlevel::PortAtapi atapi(bus, clock, state);
    if (!atapi.EnterFlashMode() || !atapi.SelectFlashProtocol({})) {
        std::printf("variant %u: no flash mode\n", layoutStatus == 0x73 ? 1u : 0u);
        return;
    }

    const double startVirtual = clock.Seconds();
    const std::uint64_t startAccesses = bus.Accesses();
    const auto startReal = std::chrono::steady_clock::now();
    bool ok = true;
    for (std::uint32_t address = 0; address < kImageBytes; address += kBlock) {
        // Page program: opcode, address, 256 data bytes.
        for (std::uint16_t i = 0; i < 4 + kBlock; ++i) ok &= atapi.WriteBufferByte(i, static_cast<std::uint8_t>(i));
        ok &= atapi.SetTransferLengths(0, 4 + kBlock);
        ok &= atapi.RunTransaction();
        // Read-back: opcode and address out, 256 bytes in.
        for (std::uint16_t i = 0; i < 4; ++i) ok &= atapi.WriteBufferByte(i, static_cast<std::uint8_t>(address >> (8 * (3 - i))));
        ok &= atapi.SetTransferLengths(kBlock, 4);
        ok &= atapi.RunTransaction();
        for (std::uint16_t i = 0; i < kBlock; ++i) atapi.ReadBufferByte(static_cast<std::uint16_t>(4 + i));
    }
    const double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startReal).count();
    std::printf("variant %u: 1 MiB in %u blocks: %.2f s modelled channel time, %llu port accesses (%.0f per block), "
                "%.2f s of wall-clock time for the simulation%s\n",
                layoutStatus == 0x73 ? 1u : 0u, kImageBytes / kBlock, clock.Seconds() - startVirtual,
                static_cast<unsigned long long>(bus.Accesses() - startAccesses),
                static_cast<double>(bus.Accesses() - startAccesses) / (kImageBytes / kBlock), realSeconds,
                ok ? "" : " (an exchange failed)");
}

}  // namespace

int main() {
    Run(0x72);
    Run(0x73);
    return 0;
}
