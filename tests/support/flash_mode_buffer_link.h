#pragma once
// The serial-flash engine's view of the drive controller's transfer buffer (lowlevel::FlashModeLink)
// laid directly over the simulator's flash-mode buffer, for tests and benchmarks of the chip
// operations without the port-level channel in between. Each buffer access, length setting or run
// costs the time of one flash-mode command exchange over port I/O; the run itself adds the
// controller's cycle time when the buffer has the clock.

#include <cstdint>

#include "lowlevel/flash_mode_link.h"
#include "sim/fake_clock.h"
#include "sim/flash_mode_buffer.h"

namespace support {

class FlashModeBufferLink final : public lowlevel::FlashModeLink {
public:
    // A few port accesses and a wait for the ready status per exchange.
    static constexpr double kExchangeSeconds = 6e-6;

    FlashModeBufferLink(sim::FlashModeBuffer& buffer, sim::FakeClock& clock) : buffer_(buffer), clock_(clock) {}

    std::uint8_t ReadBufferByte(std::uint16_t index) override {
        Exchange();
        return buffer_.ReadByte(index);
    }
    bool WriteBufferByte(std::uint16_t index, std::uint8_t value) override {
        Exchange();
        buffer_.WriteByte(index, value);
        return true;
    }
    bool SetTransferLengths(std::uint16_t receive, std::uint16_t send) override {
        Exchange();
        buffer_.SetLengths(send, receive);
        return true;
    }
    bool RunTransaction() override {
        ++exchanges_;
        buffer_.Run();
        return true;
    }

    // Flash-mode commands exchanged so far.
    std::uint64_t Exchanges() const { return exchanges_; }

private:
    void Exchange() {
        ++exchanges_;
        clock_.Advance(kExchangeSeconds);
    }

    sim::FlashModeBuffer& buffer_;
    sim::FakeClock& clock_;
    std::uint64_t exchanges_ = 0;
};

}  // namespace support
