#pragma once
// The serial-flash chip operations against a simulated chip on the drive controller's bus: the
// controller's flash-mode buffer, the link from the engine's buffer operations to it, and a
// record of every bus cycle the chip saw.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lowlevel/serial_flash.h"
#include "sim/fake_clock.h"
#include "sim/flash_mode_buffer.h"
#include "sim/spi_flash.h"
#include "sim/spi_flash_models.h"
#include "support/flash_mode_buffer_link.h"

namespace lowlevel::testing {

using Bytes = std::vector<std::uint8_t>;

// Forwards every cycle to the chip and keeps what was sent.
class RecordingBus final : public sim::SpiDevice {
public:
    void Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        cycles.emplace_back(out.begin(), out.end());
        if (chip != nullptr) {
            chip->Transact(out, in);
        } else {
            std::fill(in.begin(), in.end(), std::uint8_t{0xFF});
        }
    }
    // How many cycles started with `opcode`.
    std::size_t Count(std::uint8_t opcode) const {
        std::size_t count = 0;
        for (const Bytes& cycle : cycles) count += !cycle.empty() && cycle[0] == opcode;
        return count;
    }
    sim::SpiDevice* chip = nullptr;
    std::vector<Bytes> cycles;
};

class SerialFlashFixture : public ::testing::Test {
protected:
    SerialFlashFixture() {
        buffer.SetClock(&clock);
        flash.SetProgressCallback([this](int percent) { progress.push_back(percent); });
    }

    sim::SpiFlash& Chip(const sim::SpiFlashConfig& config) {
        chip.emplace(config, clock);
        bus.chip = &*chip;
        return *chip;
    }
    sim::SpiFlash& Chip(sim::SpiFamily family, std::uint8_t maker, std::uint8_t device, std::uint32_t size = 256 * 1024) {
        return Chip(sim::SpiFlashModel(family, maker, device, size));
    }

    // A firmware image whose bytes differ from block to block and from the erased value.
    static Bytes Image(std::size_t length) {
        Bytes image(length);
        for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 251);
        return image;
    }
    void SetImage(const Bytes& image) {
        image_ = image;
        state.image = image_.data();
        state.imageLength = static_cast<std::uint32_t>(image_.size());
    }
    Bytes FlashBytes(std::size_t from, std::size_t length) const {
        return Bytes(chip->Contents().begin() + static_cast<std::ptrdiff_t>(from),
                     chip->Contents().begin() + static_cast<std::ptrdiff_t>(from + length));
    }

    sim::FakeClock clock;
    std::optional<sim::SpiFlash> chip;
    RecordingBus bus;
    sim::FlashModeBuffer buffer{&bus};
    ::support::FlashModeBufferLink link{buffer, clock};
    SerialFlashState state;
    SerialFlash flash{link, state, clock};
    std::vector<int> progress;

private:
    Bytes image_;
};

}  // namespace lowlevel::testing
