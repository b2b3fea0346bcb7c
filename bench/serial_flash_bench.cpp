// What the program adds to a serial-flash update on the port back-end. A 1 MiB image goes to a
// simulated serial flash chip through SerialFlash's identification, erase and block-wise
// programming with read-back, over the controller's flash-mode buffer. Every flash-mode command
// exchange costs its modelled port-I/O time and every bus cycle the controller's time, both on the
// virtual clock, as do the chip's program and erase times; the engine's status polls sleep on the
// same clock. The host's share is the process CPU time of the operations on this machine
// (simulator included), set against the virtual time the update takes.
//
//   zerfin_serial_flash_bench [--kib N]
//
// Runs a page-programmed chip (Macronix, 1 MiB) and an AAI chip (SST 25VF080B, 1 MiB); exits with
// 1 when either chip does not end up holding the image.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "lowlevel/serial_flash.h"
#include "sim/fake_clock.h"
#include "sim/flash_mode_buffer.h"
#include "sim/spi_flash_models.h"
#include "synthetic_firmware.h"
#include "tests/support/flash_mode_buffer_link.h"

namespace {

bool Run(const char* what, sim::SpiFamily family, std::uint8_t maker, std::uint8_t device, const std::vector<std::uint8_t>& image) {
    sim::FakeClock clock;
    sim::SpiFlash chip(sim::SpiFlashModel(family, maker, device, 1024 * 1024), clock);
    sim::FlashModeBuffer buffer(&chip);
    buffer.SetClock(&clock);
    support::FlashModeBufferLink link(buffer, clock);
    lowlevel::SerialFlashState state;
    state.image = image.data();
    state.imageLength = static_cast<std::uint32_t>(image.size());
    lowlevel::SerialFlash flash(link, state, clock);

    const std::clock_t cpuBefore = std::clock();
    const auto wallBefore = std::chrono::steady_clock::now();
    const bool identified = flash.Identify();
    const bool programmed = identified && flash.Program();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double total = clock.Seconds();
    const double polls = static_cast<double>(clock.SleptMilliseconds()) / 1000.0;
    const bool holds = programmed && std::equal(image.begin(), image.end(), chip.Contents().begin());

    std::printf("%s: %zu KiB, result code %d, chip %s the image\n", what, image.size() / 1024,
                static_cast<int>(flash.ResultCode()), holds ? "holds" : "DOES NOT hold");
    std::printf("  flash-mode exchanges       %llu (bus cycles %llu)\n", static_cast<unsigned long long>(link.Exchanges()),
                static_cast<unsigned long long>(buffer.Cycles()));
    std::printf("  chip program and erase     %.3f s (modelled)\n", chip.BusySeconds());
    std::printf("  virtual time of the update %.3f s (of it status polls asleep %.3f s)\n", total, polls);
    std::printf("  host CPU time              %.3f s (wall %.3f s)\n", cpu, wall);
    std::printf("  host CPU / virtual time    %.4f\n", total > 0 ? cpu / total : 0.0);
    return holds;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t kib = 1024;
    if (argc == 3 && std::string(argv[1]) == "--kib") kib = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if ((argc != 1 && argc != 3) || kib == 0 || kib > 1024) {
        std::fputs("usage: zerfin_serial_flash_bench [--kib N<=1024]\n", stderr);
        return 2;
    }
    // Bytes that change from block to block.
    const std::vector<std::uint8_t> image = image_maker::Noise(kib * 1024, 0x5EF1A5);
    const bool page = Run("page program (Macronix C2/13)", sim::SpiFamily::Macronix, 0xC2, 0x13, image);
    const bool aai = Run("AAI (SST BF/8E)", sim::SpiFamily::SstAai, 0xBF, 0x8E, image);
    return page && aai ? 0 : 1;
}
