// zerfin-mkimage: writes a synthetic drive firmware image for the demo and the tests: pseudo-random
// bytes with the drive's identification template (a standard INQUIRY data block naming vendor,
// product and revision) inside it, where a drive and the updater look for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTemplateOffset = 0x2000;

void PutPadded(std::vector<std::uint8_t>& image, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) image[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fputs("usage: zerfin-mkimage OUTPUT SIZE VENDOR PRODUCT REVISION [SEED]\n", stderr);
        return 2;
    }
    const std::string output = argv[1];
    const std::size_t size = std::strtoul(argv[2], nullptr, 0);
    const std::string vendor = argv[3], product = argv[4], revision = argv[5];
    std::uint32_t state = argc == 7 ? static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 0)) : 1u;
    if (size < kTemplateOffset + 64 || revision.size() != 4 || vendor.size() > 8 || product.size() > 16) {
        std::fputs("zerfin-mkimage: SIZE must be at least 8256, REVISION 4 characters, VENDOR at most 8 and "
                   "PRODUCT at most 16\n",
                   stderr);
        return 2;
    }

    std::vector<std::uint8_t> image(size);
    if (state == 0) state = 1;
    for (auto& byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // Standard INQUIRY data: CD/DVD device, removable, response format "2", additional length 0x1F.
    const std::size_t at = kTemplateOffset;
    const std::uint8_t header[8] = {0x05, 0x80, 0x00, '2', 0x1F, 0x00, 0x00, 0x00};
    std::memcpy(&image[at], header, sizeof header);
    PutPadded(image, at + 8, vendor, 8);
    PutPadded(image, at + 16, product, 16);
    PutPadded(image, at + 32, revision, 4);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "zerfin-mkimage: %s cannot be written\n", output.c_str());
        return 1;
    }
    return 0;
}
