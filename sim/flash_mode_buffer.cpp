/*
 * Runs one chip-select cycle: it clamps the lengths to the buffer, advances any attached clock and
 * hands both spans to the chip.
 */
#include "sim/flash_mode_buffer.h"

#include <algorithm>
#include <span>

namespace sim {

void FlashModeBuffer::Run() {
    ++cycles_;
    const std::size_t send = std::min<std::size_t>(send_, kSize);
    // The receive length gets only what send leaves: send 2000 with receive 100 receives 48 bytes.
    const std::size_t receive = std::min<std::size_t>(receive_, kSize - send);
    const std::span<const std::uint8_t> out(bytes_.data(), send);
    const std::span<std::uint8_t> in(bytes_.data() + send, receive);
    if (clock_ != nullptr) clock_->Advance(timing_.perCycleSeconds + timing_.perByteSeconds * static_cast<double>(send + receive));
    if (chip_ != nullptr) {
        chip_->Transact(out, in);
    } else {
        std::fill(in.begin(), in.end(), std::uint8_t{0xFF});
    }
}

}  // namespace sim
