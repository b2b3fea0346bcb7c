#pragma once
// The drive controller's flash mode as it looks from the IDE channel: the task-file registers
// carry a small private protocol through which the host fills a transfer buffer inside the
// controller and has it run one transaction with the serial flash chip on its SPI bus.
//
// Two register layouts exist. The variant that answers 0x72 addresses its buffer at 0x8800 and
// takes the address high byte (LBA high) first, the address being taken when the low byte
// (LBA mid) is written; the variant that answers 0x73 addresses it from 0 and takes the low byte
// first, the address being taken when the high byte is written. A host that writes the two in the
// other order reaches the wrong buffer position. Lengths are laid out differently too (below).
// The buffer and its chip-select cycle are the controller's FlashModeBuffer; this class decodes
// the registers into its operations.

#include <array>
#include <cstdint>

#include "sim/flash_mode_buffer.h"
#include "sim/spi_device.h"

namespace sim {

// Status values of a controller in flash mode.
inline constexpr std::uint8_t kFlashModeBusy = 0x80;
inline constexpr std::uint8_t kFlashModeVariant0Ready = 0x72;
inline constexpr std::uint8_t kFlashModeVariant1Ready = 0x73;
inline constexpr std::uint8_t kFlashModeUnknownReady = 0x71;  // a layout no host knows

inline constexpr std::size_t kFlashModeBufferSize = FlashModeBuffer::kSize;
inline constexpr std::uint16_t kFlashModeVariant0Window = 0x8800;

// Commands written to the command register while in flash mode.
enum class FlashModeCommand : std::uint8_t { ReadByte = 0x00, WriteByte = 0x01, SetLengths = 0x04, Run = 0x05 };

class FlashModeController {
public:
    // `readyStatus` is what the controller shows when it waits for a command: 0x72, 0x73 or 0x71
    // (0x71 lays its registers out as 0x72 does).
    // `spi` is the chip on the controller's bus (may be null: nothing answers on the bus).
    FlashModeController(std::uint8_t readyStatus, SpiDevice* spi) : readyStatus_(readyStatus), buffer_(spi) {}

    std::uint8_t ReadyStatus() const { return readyStatus_; }

    // Task-file registers 1 to 5 (features/error, sector count, LBA low, mid, high).
    void WriteRegister(int index, std::uint8_t value);
    std::uint8_t ReadRegister(int index) const { return registers_[static_cast<std::size_t>(index)]; }

    // Runs a command written to the command register; false when the command is not one of the
    // protocol's (the controller then ignores it). `clocked` receives the number of bytes clocked
    // over the SPI bus.
    bool Execute(std::uint8_t command, std::uint32_t& clocked);

    const FlashModeBuffer& Buffer() const { return buffer_; }
    std::uint16_t SendLength() const { return buffer_.SendLength(); }
    std::uint16_t ReceiveLength() const { return buffer_.ReceiveLength(); }
    std::uint64_t Transactions() const { return buffer_.Cycles(); }

private:
    bool Variant1() const { return readyStatus_ == kFlashModeVariant1Ready; }
    // The buffer index of the latched address; kFlashModeBufferSize or more when outside (the
    // buffer reads such an index as 0xFF and does not store to it).
    std::uint16_t LatchedIndex() const;

    std::uint8_t readyStatus_;
    std::array<std::uint8_t, 6> registers_{};
    std::uint16_t latchedAddress_ = 0;
    FlashModeBuffer buffer_;
};

}  // namespace sim
