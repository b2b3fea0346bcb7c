#pragma once
// The WRITE BUFFER transfer of a firmware image to the selected drive of a drive object: the
// flash profile, then the image in chunks with read-back, in 64 KiB banks when the drive asks for
// them, one bank enciphered when it asks for that, each bank committed. The drive object owns one
// writer, so the key material and the write attempt indicator outlive a transfer.

#include <cstdint>
#include <span>

#include "atapi/cipher_session.h"
#include "os/files.h"

namespace atapi {

class AtapiDevice;

inline constexpr std::uint8_t kNoBank = 255;

// One WRITE BUFFER transfer of a firmware image (FirmwareWriter::TransferFirmware).
struct FirmwareTransfer {
    std::span<const std::uint8_t> image;  // left as it is
    os::AppendFile* trace = nullptr;  // the transfer's command trace; null for none
    std::span<const std::uint8_t> profile;  // the flash profile from outside, or empty for the drive's own
    std::int32_t chunkSize = 4096;
    bool commitTrailer = false;  // the commit carries the CMAC trailer
    bool bootIncluded = false;   // the image's boot area is written too
};

class FirmwareWriter {
public:
    explicit FirmwareWriter(AtapiDevice& device) : device_(device) {}

    // The whole transfer; each commit with control 0x80 (0xA0 for bank 0 with the boot area).
    // The image is only read: the enciphered bank goes from a copy.
    bool TransferFirmware(const FirmwareTransfer& request);
    // Writes a bank (or the whole image for kNoBank) chunk by chunk, each read back and compared;
    // the write attempt indicator ends at 5 (done), 2 (write failed), 3 (read failed) or 4
    // (a chunk kept differing).
    bool WriteAndVerifyBank(std::span<const std::uint8_t> image, std::uint8_t bank, std::int32_t chunkSize);
    // WRITE BUFFER mode 5, buffer 1, with a bank number in byte 10 (none for kNoBank), from the
    // payload buffer. Length 0 sends the 16-byte trailer from the payload buffer when `trailer`
    // is set, else no data. Up to 3 attempts; the write attempt indicator holds the attempt
    // number during each and -1 after a success.
    bool WriteBufferBank(std::uint32_t offset, std::uint32_t length, std::uint8_t bank, bool trailer,
                         std::uint8_t control);
    // The write attempt indicator of the last WriteBufferBank or WriteAndVerifyBank.
    std::int32_t WriteAttemptIndicator() const { return writeAttempt_; }

private:
    AtapiDevice& device_;
    CipherSession session_;  // the transfer's key material
    std::int32_t writeAttempt_ = 0;
};

}  // namespace atapi
