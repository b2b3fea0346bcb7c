// A whole serial-flash update through the port back-end: TSerialDriver finds the unit on the
// simulated IDE channel, enters flash mode, identifies the chip, erases it and programs a 1 MiB
// image block by block with read-back, and leaves flash mode. The channel charges 1 us per port
// access and the chip its modelled program and erase times, so the virtual time is what the update
// would take on a real PC's channel. Prints figures; not a test.

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "lowlevel/dev_mgr_channels.h"
#include "lowlevel/serial_driver.h"
#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/spi_flash_models.h"
#include "tests/support/bus_port_access.h"

namespace {

constexpr std::uint32_t kImageBytes = 1024 * 1024;

void Run(const char* what, sim::SpiFamily family, std::uint8_t maker, std::uint8_t device) {
    sim::Machine machine;
    sim::IdeUnitConfig config;
    config.identity = sim::IdentityFromConfig(sim::DriveConfig{});
    sim::SpiFlash& chip = machine.portBus().AddChannel(0x1F0).Attach(0, config, machine.clock())
                              .PlaceSpiFlash(sim::SpiFlashModel(family, maker, device, kImageBytes));
    std::vector<std::uint8_t> image(kImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);

    lowlevel::TSerialDriver driver({
        .clock = machine.clock(),
        .createPortAccess = [&machine](std::string&) { return std::make_unique<testing_support::BusPorts>(machine.portBus()); },
        .createDeviceManager = [&machine] {
            return std::make_unique<lowlevel::DevMgrChannels>(lowlevel::DevMgrEnvironment{
                machine.Files(), machine.System(), machine.Libraries(), machine.deviceTree(), machine.Storage(),
                machine.Registry(), nullptr});
        },
    });
    if (!driver.CreatePortAccess()) {
        std::printf("%s: no port access\n", what);
        return;
    }
    driver.DetectDrives(true);
    driver.SetImage(image.data(), kImageBytes);
    const double startVirtual = machine.clock().Seconds();
    const std::uint64_t startAccesses = machine.portBus().Accesses();
    const auto startReal = std::chrono::steady_clock::now();
    const bool ok = driver.Update();
    const double realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startReal).count();
    std::printf("%s: %s; %.1f s modelled update time (chip busy %.1f s), %llu port accesses, %.2f s wall-clock time "
                "for the simulation\n",
                what, ok && std::equal(image.begin(), image.end(), chip.Contents().begin()) ? "flash equals image"
                                                                                            : lowlevel::SerialResultText(driver.ResultCode()),
                machine.clock().Seconds() - startVirtual, chip.BusySeconds(),
                static_cast<unsigned long long>(machine.portBus().Accesses() - startAccesses), realSeconds);
}

}  // namespace

int main() {
    Run("Winbond, page program", sim::SpiFamily::Winbond, 0xEF, 0x14);
    Run("SST 080B, byte AAI", sim::SpiFamily::SstAai, 0xBF, 0x8E);
    return 0;
}
