#pragma once
// What a drive says about itself: the standard INQUIRY data (built from its configuration, or
// found in its firmware as an identification template), the 7-character extended revision and
// the 240-byte extended inquiry reply with the key material of enciphered transfers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/drive_config.h"

namespace sim {

inline constexpr std::size_t kStandardInquiryLength = 96;
inline constexpr std::size_t kExtendedInquiryLength = 240;

struct DriveIdentity {
    std::array<std::uint8_t, kStandardInquiryLength> inquiry{};
    std::string extendedRevision;

    std::string Vendor() const { return Text(8, 8); }
    std::string Product() const { return Text(16, 16); }
    std::string Revision() const { return Text(32, 4); }
    std::string Text(std::size_t offset, std::size_t length) const {
        return std::string(inquiry.begin() + static_cast<std::ptrdiff_t>(offset),
                           inquiry.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
};

// The identity a drive has when its configuration names it.
DriveIdentity IdentityFromConfig(const DriveConfig& config);

// An identification template (an inquiry data block) inside a firmware image.
struct IdentityTemplate {
    std::size_t start = 0;    // image offset of the template's byte 8 (vendor) minus 8
    std::size_t copyFrom = 8;  // first inquiry byte the template supplies
    std::size_t copyTo = 36;   // end of the inquiry bytes the template supplies
    bool accepted = false;     // false: only a rejected candidate was found; it is used as the fallback
};

// Looks for the template the way the firmware's own start-up does: signature of a CD/DVD device's
// inquiry data (type 5, removable, version 0, response format "2", "1" or "!", additional length
// 0x1F, 0x5B or 0x8B), skipping candidates whose revision begins with "0", whose product is
// "BOOT" or whose revision ends in three digits; or the short form (removable, version 0,
// format "2", length "3"). Only templates that fit inside the image are considered.
std::optional<IdentityTemplate> FindIdentityTemplate(std::span<const std::uint8_t> image);

// The identity after booting `image`: the template's fields replace those of `previous`; the
// extended revision is the template's bytes 36..42 when they are printable, otherwise the new
// revision followed by the previous one's last three characters. Without a template the
// previous identity stays.
DriveIdentity IdentityAfterBoot(const DriveIdentity& previous, std::span<const std::uint8_t> image,
                                bool* found = nullptr);

// The 240-byte extended inquiry reply.
std::array<std::uint8_t, kExtendedInquiryLength> BuildExtendedInquiry(const DriveIdentity& identity,
                                                                     const DriveConfig& config,
                                                                     const std::array<std::uint8_t, 4>& reportedFlashId);

// Key and chain value of enciphered transfers, as the drive derives them from its own extended
// inquiry: the chain is the product identification, the key the sixteen bytes after the range
// records (boot version and key tail).
struct TransferKey {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> chain{};
};
TransferKey DeriveDriveKey(const std::array<std::uint8_t, kExtendedInquiryLength>& extended);

// The encryption byte's rule: low nibble 1, or 2 and above with bit 7 set.
bool EncryptionByteEnciphers(std::uint8_t value);

}  // namespace sim
