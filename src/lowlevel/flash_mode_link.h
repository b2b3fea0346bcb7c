#pragma once
// The drive controller's flash mode as the serial-flash chip operations see it: a transfer buffer
// inside the drive that the host fills and reads byte by byte, and a transaction that clocks the
// buffer's first `send` bytes out to the serial flash chip and stores the `receive` bytes that
// come back in the positions after them. The port-level ATAPI code implements it over the
// task-file registers of a unit in flash mode.

#include <cstdint>

namespace lowlevel {

class FlashModeLink {
public:
    virtual ~FlashModeLink() = default;

    // The buffer byte at `index`, or 0xFF when the controller did not come back ready.
    virtual std::uint8_t ReadBufferByte(std::uint16_t index) = 0;
    // Stores `value` at `index`; false when the controller did not come back ready.
    virtual bool WriteBufferByte(std::uint16_t index, std::uint8_t value) = 0;
    // How many bytes the next transaction receives and sends; false when not ready again.
    virtual bool SetTransferLengths(std::uint16_t receive, std::uint16_t send) = 0;
    // Runs one transaction with the chip; false when the controller did not come back ready.
    virtual bool RunTransaction() = 0;
};

}  // namespace lowlevel
