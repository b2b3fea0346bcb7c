#pragma once
// The drive controller's transfer buffer in flash mode, with the controller acting as bus master
// of its serial flash chip: the host fills the buffer byte by byte, sets how many bytes to send
// and to receive, and has the controller run one chip-select cycle. The cycle clocks buffer
// positions 0 to send - 1 out to the chip and stores the bytes clocked in right after them, at
// positions send to send + receive - 1.
//
// Bytes outside the buffer read as 0xFF and are not stored; a cycle that would run past the end
// of the buffer sends and receives only what fits. Without a chip on the bus the line stays high,
// so every received byte is 0xFF.

#include <array>
#include <cstdint>

#include "sim/fake_clock.h"
#include "sim/spi_device.h"

namespace sim {

// The time one cycle takes: the controller's handling of the run command, and the bus clocking
// each byte (10 MHz).
struct FlashModeCycleTiming {
    double perCycleSeconds = 20e-6;
    double perByteSeconds = 0.8e-6;
};

class FlashModeBuffer {
public:
    static constexpr std::uint16_t kSize = 2 * 1024;

    explicit FlashModeBuffer(SpiDevice* chip = nullptr) : chip_(chip) {}

    // The chip on the controller's SPI bus; null takes it away.
    void AttachChip(SpiDevice* chip) { chip_ = chip; }
    SpiDevice* Chip() const { return chip_; }

    std::uint8_t ReadByte(std::uint16_t index) const { return index < kSize ? bytes_[index] : 0xFF; }
    void WriteByte(std::uint16_t index, std::uint8_t value) {
        if (index < kSize) bytes_[index] = value;
    }

    // The lengths of the next cycles; they stay until set again.
    void SetLengths(std::uint16_t send, std::uint16_t receive) {
        send_ = send;
        receive_ = receive;
    }
    std::uint16_t SendLength() const { return send_; }
    std::uint16_t ReceiveLength() const { return receive_; }

    // With a clock set, every cycle moves it on by the time the cycle takes.
    void SetClock(FakeClock* clock, FlashModeCycleTiming timing = FlashModeCycleTiming()) {
        clock_ = clock;
        timing_ = timing;
    }

    // One chip-select cycle with the current lengths.
    void Run();

    // Cycles run so far.
    std::uint64_t Cycles() const { return cycles_; }

private:
    SpiDevice* chip_;
    FakeClock* clock_ = nullptr;
    FlashModeCycleTiming timing_;
    std::array<std::uint8_t, kSize> bytes_{};
    std::uint16_t send_ = 0;
    std::uint16_t receive_ = 0;
    std::uint64_t cycles_ = 0;
};

}  // namespace sim
