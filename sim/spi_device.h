#pragma once
// A device on a serial peripheral interface bus, seen from the bus master (the drive's
// controller in flash mode): one chip-select cycle clocks bytes out and then clocks bytes in.

#include <cstdint>
#include <span>

namespace sim {

class SpiDevice {
public:
    virtual ~SpiDevice() = default;

    // One cycle with chip select held: the master sends `out` (opcode, address, data), then
    // clocks in `in.size()` bytes. A device that drives nothing leaves the line high (0xFF).
    virtual void Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) = 0;
};

}  // namespace sim
