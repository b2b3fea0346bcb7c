#include "sim/flash_mode_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps what each cycle sent and answers with a counting pattern from 0x40.
class EchoDevice final : public sim::SpiDevice {
public:
    void Transact(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        sent.emplace_back(out.begin(), out.end());
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    std::vector<std::vector<std::uint8_t>> sent;
};

TEST(FlashModeBuffer, RunClocksOutTheSendBytesAndStoresTheAnswerRightAfterThem) {
    EchoDevice chip;
    sim::FlashModeBuffer buffer(&chip);
    for (std::uint16_t i = 0; i < 8; ++i) buffer.WriteByte(i, static_cast<std::uint8_t>(0xA0 + i));
    buffer.SetLengths(4, 3);
    buffer.Run();

    ASSERT_EQ(chip.sent.size(), 1u);
    EXPECT_EQ(chip.sent[0], (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
    const std::vector<std::uint8_t> expected{0xA0, 0xA1, 0xA2, 0xA3, 0x40, 0x41, 0x42, 0xA7};
    for (std::uint16_t i = 0; i < expected.size(); ++i) EXPECT_EQ(buffer.ReadByte(i), expected[i]) << i;
    EXPECT_EQ(buffer.Cycles(), 1u);

    // The lengths stay for the next cycle; with a clock, each cycle takes the controller's time.
    sim::FakeClock clock;
    buffer.SetClock(&clock);
    buffer.Run();
    EXPECT_EQ(chip.sent.size(), 2u);
    const sim::FlashModeCycleTiming timing;
    EXPECT_NEAR(clock.Seconds(), timing.perCycleSeconds + 7 * timing.perByteSeconds, 1e-6);
}

TEST(FlashModeBuffer, EdgesOfTheBufferAndAnEmptyBus) {
    EchoDevice chip;
    sim::FlashModeBuffer buffer(&chip);
    buffer.WriteByte(sim::FlashModeBuffer::kSize, 0x12);
    EXPECT_EQ(buffer.ReadByte(sim::FlashModeBuffer::kSize), 0xFF);

    // A cycle longer than the buffer receives only what fits.
    buffer.SetLengths(sim::FlashModeBuffer::kSize - 2, 10);
    buffer.Run();
    EXPECT_EQ(buffer.ReadByte(sim::FlashModeBuffer::kSize - 2), 0x40);
    EXPECT_EQ(buffer.ReadByte(sim::FlashModeBuffer::kSize - 1), 0x41);

    buffer.AttachChip(nullptr);
    buffer.SetLengths(1, 2);
    buffer.Run();
    EXPECT_EQ(buffer.ReadByte(1), 0xFF);
    EXPECT_EQ(buffer.ReadByte(2), 0xFF);
    EXPECT_EQ(chip.sent.size(), 1u);
}

}  // namespace
