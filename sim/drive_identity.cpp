/*
 * Builds the drive's identity from its configuration, or from an identification template found in
 * a firmware image when it boots. FindIdentityTemplate scans the image for inquiry signatures.
 * IdentityAfterBoot copies the template's bytes over the previous identity and works out the
 * 7-character extended revision. BuildExtendedInquiry lays out the 240-byte reply: standard
 * inquiry, format tag, flash id, range records, then boot version and key tail. DeriveDriveKey
 * reads the chain and key back out of that reply.
 */
#include "sim/drive_identity.h"

#include <algorithm>

namespace sim {
namespace {

// Writes exactly `width` bytes, cutting longer text and filling the rest with `pad`.
void PutText(std::uint8_t* at, const std::string& text, std::size_t width, std::uint8_t pad) {
    for (std::size_t i = 0; i < width; ++i) at[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool IsPrintable(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// Strips spaces at both ends; a field of only spaces gives an empty string.
std::string Trimmed(const std::uint8_t* at, std::size_t length) {
    std::string text(at, at + length);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

DriveIdentity IdentityFromConfig(const DriveConfig& config) {
    DriveIdentity identity;
    auto& q = identity.inquiry;
    q[0] = 0x05;  // CD/DVD device
    q[1] = 0x80;  // removable medium
    q[2] = 0x00;
    q[3] = 0x32;  // response data format "2"
    // The additional length is 96 - 5 = 91.
    q[4] = static_cast<std::uint8_t>(kStandardInquiryLength - 5);
    PutText(&q[8], config.vendor, 8, ' ');
    PutText(&q[16], config.product, 16, ' ');
    PutText(&q[32], config.revision, 4, ' ');
    // An empty vendor-specific field becomes zero bytes; text is padded with spaces.
    PutText(&q[36], config.vendorSpecific, 16, config.vendorSpecific.empty() ? 0 : ' ');
    PutText(&q[84], config.oemTag, 4, 0);
    identity.extendedRevision = config.extendedRevision;
    // The result is padded with spaces or cut to exactly 7 characters.
    identity.extendedRevision.resize(7, ' ');
    return identity;
}

std::optional<IdentityTemplate> FindIdentityTemplate(std::span<const std::uint8_t> image) {
    const std::size_t size = image.size();
    std::optional<IdentityTemplate> fallback;
    // i is the position just past the additional-length byte of the full signature.
    for (std::size_t i = 5; i + 31 <= size; ++i) {
        const std::uint8_t* b = image.data();
        const bool fullSignature = (b[i - 1] == 0x1F || b[i - 1] == 0x5B || b[i - 1] == 0x8B) &&
                                   (b[i - 2] == '2' || b[i - 2] == '1' || b[i - 2] == '!') && b[i - 3] == 0 &&
                                   b[i - 4] == 0x80 && b[i - 5] == 0x05;
        if (fullSignature) {
            IdentityTemplate found;
            found.start = i - 5;
            // An additional length of 0x1F gives 36 bytes, 0x5B gives 96, and 0x8B gives 144,
            // which is capped at 96 and at what is left of the image.
            const std::size_t declared = std::size_t{b[i - 1]} + 5;
            found.copyTo = std::min({declared, kStandardInquiryLength, size - found.start});
            const std::uint8_t* revision = b + found.start + 32;
            const bool rejected = revision[0] == '0' || Trimmed(b + found.start + 16, 16) == "BOOT" ||
                                  (IsDigit(revision[1]) && IsDigit(revision[2]) && IsDigit(revision[3]));
            // A rejected candidate becomes the fallback and the scan goes on; a later rejected
            // candidate replaces an earlier one.
            if (!rejected) {
                found.accepted = true;
                return found;
            }
            fallback = found;
            continue;
        }
        // The short form does not check the device-type byte, so its template starts one byte
        // before the 0x80. It keeps the default copy range of bytes 8..35.
        const bool shortSignature = b[i - 2] == '3' && b[i - 3] == '2' && b[i - 4] == 0 && b[i - 5] == 0x80;
        if (shortSignature && i >= 6) {
            IdentityTemplate found;
            found.start = i - 6;
            found.accepted = true;
            return found;
        }
    }
    // When no candidate was accepted, this is the last rejected one, or nullopt when there was
    // none. IdentityAfterBoot uses either kind.
    return fallback;
}

DriveIdentity IdentityAfterBoot(const DriveIdentity& previous, std::span<const std::uint8_t> image, bool* found) {
    const auto match = FindIdentityTemplate(image);
    if (found) *found = match.has_value();
    if (!match) return previous;

    DriveIdentity next = previous;
    for (std::size_t k = match->copyFrom; k < match->copyTo; ++k) next.inquiry[k] = image[match->start + k];

    std::string extended;
    // Bytes 36..42 exist only when the template supplied at least 43 inquiry bytes.
    if (match->copyTo >= 43) {
        extended = next.Text(36, 7);
        if (!std::all_of(extended.begin(), extended.end(), [](char c) { return IsPrintable(static_cast<std::uint8_t>(c)); }))
            extended.clear();
    }
    if (extended.empty()) {
        // With revision "1.02" and a previous extended revision of "1.00ABC", the result is
        // "1.02ABC".
        std::string suffix = previous.extendedRevision.size() >= 7 ? previous.extendedRevision.substr(4, 3) : "   ";
        extended = next.Revision() + suffix;
    }
    next.extendedRevision = extended;
    return next;
}

std::array<std::uint8_t, kExtendedInquiryLength> BuildExtendedInquiry(const DriveIdentity& identity,
                                                                     const DriveConfig& config,
                                                                     const std::array<std::uint8_t, 4>& reportedFlashId) {
    std::array<std::uint8_t, kExtendedInquiryLength> reply{};
    std::copy(identity.inquiry.begin(), identity.inquiry.end(), reply.begin());
    PutText(&reply[96], config.formatTag, 8, 0);
    const std::size_t records = std::min<std::size_t>(config.ranges.size(), 13);
    // At most 13 records are written; three ranges give a default length of 26 + 24 = 50.
    const std::uint16_t length = config.extendedLength.value_or(static_cast<std::uint16_t>(26 + 8 * records));
    PutBe16(&reply[104], length);
    std::copy(reportedFlashId.begin(), reportedFlashId.end(), reply.begin() + 106);
    reply[111] = config.bankModulus;
    reply[112] = config.transferFlags;
    reply[114] = config.encryption;
    reply[115] = static_cast<std::uint8_t>(records);
    for (std::size_t k = 0; k < records; ++k) {
        std::uint8_t* record = &reply[116 + 8 * k];
        record[0] = config.ranges[k].kind;
        PutBe24(record + 2, config.ranges[k].start);
        PutBe24(record + 5, config.ranges[k].end);
    }
    // The key follows the records: 3 records put it at 140, 13 records at 220, ending at 236
    // within the 240 bytes.
    const std::size_t keyAt = 116 + 8 * records;
    PutText(&reply[keyAt], config.bootVersion, 4, ' ');
    std::copy(config.keyTail.begin(), config.keyTail.end(), reply.begin() + static_cast<std::ptrdiff_t>(keyAt + 4));
    return reply;
}

TransferKey DeriveDriveKey(const std::array<std::uint8_t, kExtendedInquiryLength>& extended) {
    TransferKey material;
    // The record count comes from the reply itself. Above 13 the key would run past byte 240, so
    // it is left as initialised.
    const std::size_t keyAt = 116 + 8 * std::size_t{extended[115]};
    // The chain is the 16 product-identification bytes.
    std::copy_n(extended.begin() + 16, 16, material.chain.begin());
    if (keyAt + 16 <= extended.size()) std::copy_n(extended.begin() + static_cast<std::ptrdiff_t>(keyAt), 16, material.key.begin());
    return material;
}

bool EncryptionByteEnciphers(std::uint8_t value) {
    // 0x01 enciphers, 0x02 does not, 0x82 does, and 0x80 (low nibble 0) does not.
    const std::uint8_t mode = value & 0x0F;
    return mode == 1 || (mode >= 2 && (value & 0x80) != 0);
}

}  // namespace sim
