// What the program adds to a parallel-flash update on the kernel-driver path. A 1 MiB image goes
// to a simulated erase-all chip through MtkDriver's whole flash sequence (CD-ROM devices stopped
// and started, identification, erase, 8192 page writes, a read-back request per byte, reset,
// re-probe). The simulated driver charges its modelled chip timing to the virtual clock; the
// program's own pauses are on the same clock. The host's share is the process CPU time and wall
// time the sequence takes on this machine, set against the modelled time of the chip.
//
//   zerfin_parallel_flash_bench [--kib N] [--page-us N] [--byte-us N] [--request-us N]
//
// Exits with 1 when the chip does not end up holding the image.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "lowlevel/mtk_driver.h"
#include "sim/machine.h"
#include "synthetic_firmware.h"

namespace {

struct Options {
    std::uint32_t kib = 1024;
    sim::ParallelChipTiming timing;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const unsigned long value = std::strtoul(argv[i + 1], nullptr, 10);
        if (key == "--kib") options.kib = static_cast<std::uint32_t>(value);
        else if (key == "--page-us") options.timing.pageProgramUs = static_cast<std::uint32_t>(value);
        else if (key == "--byte-us") options.timing.byteProgramUs = static_cast<std::uint32_t>(value);
        else if (key == "--request-us") options.timing.requestUs = static_cast<std::uint32_t>(value);
        else return false;
    }
    return (argc % 2) == 1 && options.kib > 0 && options.kib <= 1024;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: zerfin_parallel_flash_bench [--kib N<=1024] [--page-us N] [--byte-us N] [--request-us N]\n",
                   stderr);
        return 2;
    }
    sim::Machine machine;
    sim::KernelDriver& driver = machine.kernelDriver();
    driver.timing() = options.timing;
    sim::IdePositionConfig config;
    config.present = true;
    config.identity.inquiry[0] = 0x05;
    std::memcpy(config.identity.inquiry.data() + 8, "BENCH   DVD-ROM         1.00", 28);
    config.chip = {.maker = 0xBF, .device = 0xD8, .eraseAll = true, .size = 1024 * 1024};
    driver.SetPosition(0, config);

    std::vector<std::uint8_t> image = image_maker::Noise(options.kib * 1024, 816, image_maker::NoiseKind::Xorshift);
    const std::vector<std::uint8_t> expected = image;
    const std::vector<std::uint8_t> driverFile(17536, 0x4D);

    lowlevel::MtkDriver mtk(lowlevel::MtkEnvironment{.clock = machine.clock(),
                                                     .files = machine.Files(),
                                                     .system = machine.System(),
                                                     .services = machine.Services(),
                                                     .devices = driver,
                                                     .installer = machine.deviceTree(),
                                                     .libraries = machine.Libraries(),
                                                     .ntFamily = true,
                                                     .ntDriverImage = driverFile});
    mtk.Initialize();
    mtk.SelectPosition(0);
    atapi::_MTKFLASH_PARAMETER parameter;
    parameter.image = image.data();
    parameter.length = static_cast<std::uint32_t>(image.size());
    parameter.write = true;
    mtk.SetFlashParameter(parameter);
    driver.ClearRequests();

    const double virtualBefore = machine.clock().Seconds();
    const std::uint64_t sleptBefore = machine.clock().SleptMilliseconds();
    const std::clock_t cpuBefore = std::clock();
    const auto wallBefore = std::chrono::steady_clock::now();
    mtk.RunFlashSequence();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    const double pauses = static_cast<double>(machine.clock().SleptMilliseconds() - sleptBefore) / 1000.0;
    const double chip = machine.clock().Seconds() - virtualBefore - pauses;

    const auto& flash = driver.At(0).flash;
    const bool holds = mtk.ResultCode() == 0 && std::equal(expected.begin(), expected.end(), flash.begin());
    std::printf("image                      %u KiB, erase-all chip, result code %u, chip %s the image\n", options.kib,
                mtk.ResultCode(), holds ? "holds" : "DOES NOT hold");
    std::printf("requests to the driver     %zu\n", driver.Requests().size());
    std::printf("modelled chip and requests %.3f s (request %u us, byte %u us, erase %.1f s)\n", chip,
                options.timing.requestUs, options.timing.byteProgramUs, options.timing.chipEraseUs / 1e6);
    std::printf("program's fixed pauses     %.3f s\n", pauses);
    std::printf("host CPU time              %.3f s\n", cpu);
    std::printf("host wall time             %.3f s\n", wall);
    std::printf("host CPU / modelled chip   %.4f\n", chip > 0 ? cpu / chip : 0.0);
    return holds ? 0 : 1;
}
