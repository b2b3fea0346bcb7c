// zerfin-mkimage: writes a synthetic drive firmware image for the demo and the tests: pseudo-random
// bytes with the drive's identification template (a standard INQUIRY data block naming vendor,
// product and revision) inside it, where a drive and the updater look for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "synthetic_firmware.h"

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fputs("usage: zerfin-mkimage OUTPUT SIZE VENDOR PRODUCT REVISION [SEED]\n", stderr);
        return 2;
    }
    const std::string output = argv[1];
    const std::size_t size = std::strtoul(argv[2], nullptr, 0);
    const std::string vendor = argv[3], product = argv[4], revision = argv[5];
    const std::uint32_t seed = argc == 7 ? static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 0)) : 1u;
    if (size < image_maker::kTemplateOffset + 64 || revision.size() != 4 || vendor.size() > 8 || product.size() > 16) {
        std::fputs("zerfin-mkimage: SIZE must be at least 8256, REVISION 4 characters, VENDOR at most 8 and "
                   "PRODUCT at most 16\n",
                   stderr);
        return 2;
    }

    const std::vector<std::uint8_t> image =
        image_maker::FirmwareImage(size, {.vendor = vendor, .product = product, .revision = revision}, seed);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "zerfin-mkimage: %s cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
