/*
 * Decodes a flash-mode controller's task-file traffic into operations on its FlashModeBuffer.
 * WriteRegister stores registers 1 to 5 and latches the buffer address once the variant's last
 * address byte arrives. Execute then moves one byte between register 3 and that buffer position,
 * sets the send and receive lengths, or runs a cycle.
 */
#include "sim/flash_mode_controller.h"

namespace sim {

namespace {
constexpr int kLbaMid = 4;
constexpr int kLbaHigh = 5;
}  // namespace

void FlashModeController::WriteRegister(int index, std::uint8_t value) {
    if (index < 1 || index > 5) return;
    registers_[static_cast<std::size_t>(index)] = value;
    // The address is taken when the byte that the variant writes last arrives.
    const int latchOn = Variant1() ? kLbaHigh : kLbaMid;
    if (index == latchOn)
        latchedAddress_ = static_cast<std::uint16_t>((registers_[kLbaHigh] << 8) | registers_[kLbaMid]);
}

std::uint16_t FlashModeController::LatchedIndex() const {
    if (Variant1()) return latchedAddress_;
    // Variant-0 addresses below 0x8800 fall outside the window and map to kSize, which the buffer
    // ignores. For example, 0x8805 becomes index 5.
    if (latchedAddress_ < kFlashModeVariant0Window) return FlashModeBuffer::kSize;
    return static_cast<std::uint16_t>(latchedAddress_ - kFlashModeVariant0Window);
}

bool FlashModeController::Execute(std::uint8_t command, std::uint32_t& clocked) {
    clocked = 0;
    switch (static_cast<FlashModeCommand>(command)) {
        case FlashModeCommand::ReadByte:
            registers_[3] = buffer_.ReadByte(LatchedIndex());
            return true;
        case FlashModeCommand::WriteByte:
            buffer_.WriteByte(LatchedIndex(), registers_[3]);
            return true;
        case FlashModeCommand::SetLengths:
            if (Variant1()) {
                // Variant 1 reads the lengths high byte first; the others read them low byte
                // first. So registers 1 = 0x01 and 2 = 0x00 give a send length of 256 on variant 1
                // and 1 otherwise.
                buffer_.SetLengths(static_cast<std::uint16_t>((registers_[1] << 8) | registers_[2]),
                                   static_cast<std::uint16_t>((registers_[4] << 8) | registers_[5]));
            } else {
                buffer_.SetLengths(static_cast<std::uint16_t>(registers_[1] | (registers_[2] << 8)),
                                   static_cast<std::uint16_t>(registers_[4] | (registers_[5] << 8)));
            }
            return true;
        case FlashModeCommand::Run:
            buffer_.Run();
            // Reports the lengths as set, not as clamped by the buffer.
            clocked = static_cast<std::uint32_t>(buffer_.SendLength()) + buffer_.ReceiveLength();
            return true;
    }
    return false;
}

}  // namespace sim
