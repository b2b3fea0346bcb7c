#pragma once
// The download protocols of drive families that do not take the WRITE BUFFER transfer, sent
// through a drive object with the firmware's own commands: the checked download (F2), the
// tagged download (FD/FA), and the CB/CC fixed-tag and image-tag downloads. Each takes the image
// as it is and leaves it unchanged.

#include <cstdint>
#include <span>

#include "atapi/vendor_commands.h"

namespace atapi {

class AtapiDevice;

class AlternativeDownloads {
public:
    explicit AlternativeDownloads(AtapiDevice& device) : device_(device), vendor_(device) {}

    // Each refuses an image without data (a null span).
    bool CheckedDownload(std::span<const std::uint8_t> image);
    bool TaggedDownload(std::span<const std::uint8_t> image);
    bool FixedTagDownload(std::span<const std::uint8_t> image, bool bootIncluded, std::int32_t chunkSize);
    bool ImageTagDownload(std::span<const std::uint8_t> image, bool keepMode, bool bootIncluded, std::int32_t chunkSize);

private:
    bool FixedTagBootPart(const std::uint8_t* image, std::int32_t chunkSize);
    bool FixedTagMainPart(const std::uint8_t* data, std::int32_t length, std::int32_t chunkSize);
    bool ImageTagBootOnly(const std::uint8_t* image, std::int32_t chunkSize);
    bool ImageTagMainOnly(const std::uint8_t* image, std::int32_t chunkSize);

    AtapiDevice& device_;
    VendorCommands vendor_;
};

}  // namespace atapi
