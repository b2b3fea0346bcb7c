#include "sim/flash_mode_controller.h"

#include <algorithm>
#include <span>
#include <vector>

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

std::size_t FlashModeController::LatchedIndex() const {
    if (Variant1()) return latchedAddress_;
    if (latchedAddress_ < kFlashModeVariant0Window) return kFlashModeBufferSize;
    return static_cast<std::size_t>(latchedAddress_ - kFlashModeVariant0Window);
}

bool FlashModeController::Execute(std::uint8_t command, SpiDevice* spi, std::uint32_t& clocked) {
    clocked = 0;
    switch (static_cast<FlashModeCommand>(command)) {
        case FlashModeCommand::ReadByte: {
            const std::size_t index = LatchedIndex();
            registers_[3] = index < buffer_.size() ? buffer_[index] : 0xFF;
            return true;
        }
        case FlashModeCommand::WriteByte: {
            const std::size_t index = LatchedIndex();
            if (index < buffer_.size()) buffer_[index] = registers_[3];
            return true;
        }
        case FlashModeCommand::SetLengths:
            if (Variant1()) {
                send_ = static_cast<std::uint16_t>((registers_[1] << 8) | registers_[2]);
                receive_ = static_cast<std::uint16_t>((registers_[4] << 8) | registers_[5]);
            } else {
                send_ = static_cast<std::uint16_t>(registers_[1] | (registers_[2] << 8));
                receive_ = static_cast<std::uint16_t>(registers_[4] | (registers_[5] << 8));
            }
            return true;
        case FlashModeCommand::Run: {
            // Bytes beyond the buffer are clocked as they are (out: 0xFF) and dropped (in).
            std::vector<std::uint8_t> out(send_, 0xFF);
            std::copy_n(buffer_.begin(), std::min<std::size_t>(send_, buffer_.size()), out.begin());
            std::vector<std::uint8_t> in(receive_, 0xFF);
            if (spi != nullptr) spi->Transact(out, in);
            for (std::size_t i = 0; i < in.size() && send_ + i < buffer_.size(); ++i) buffer_[send_ + i] = in[i];
            clocked = static_cast<std::uint32_t>(send_) + receive_;
            ++transactions_;
            return true;
        }
    }
    return false;
}

}  // namespace sim
