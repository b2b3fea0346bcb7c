#pragma once
// The flash-profile download through a drive object: the drive-side routine for the drive's flash
// chip (from the program's profile set by the drive's flash identification, or one from outside),
// framed with its key (and size), enciphered with a CMAC trailer when asked, and sent in WRITE
// BUFFER chunks.

#include <cstdint>
#include <span>

namespace atapi {

class AtapiDevice;

class ProfileDownload {
public:
    explicit ProfileDownload(AtapiDevice& device) : device_(device) {}

    // Sends the profile of the drive's flash identification, or `external` with the drive's own
    // identification as its key when it is not empty; an empty profile when `emptyProfile`.
    bool Download(int chunkSize, const std::uint8_t* key, const std::uint8_t* chain, bool encrypted, bool emptyProfile,
                  std::span<const std::uint8_t> external = {});

private:
    AtapiDevice& device_;
};

}  // namespace atapi
