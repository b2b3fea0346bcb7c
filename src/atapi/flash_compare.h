#pragma once
// The drive's flash read back block by block and compared with a firmware image as the drive
// should hold it, tolerating the bytes the drive's range records allow it to change.

#include <cstdint>

namespace atapi {

class AtapiDevice;

enum class FlashComparison : std::uint8_t {
    Matches,     // every block equals the image, or differs only where the drive may change it
    Differs,     // a block differs outside the tolerated ranges
    Unreadable,  // a flash read or the extended inquiry failed before a difference was found
};

// One read of the flash of the drive selected in `device` at `address`: READ BUFFER of the flash
// buffer (`length` bytes, whole 128-byte blocks) when `readBuffer`, else the vendor flash read
// (one block). The data is in the device's reply buffer.
bool ReadFlashAt(AtapiDevice& device, bool readBuffer, std::uint32_t address, std::uint32_t length);

// Compares the flash of the drive selected in `device` with `size` bytes of `image` (whole
// 128-byte blocks, read as many at a time as the drive's read command and the reply buffer
// allow). `bootIncluded`: the boot area was part of the write, so the boot range does not excuse
// differences.
FlashComparison CompareFlashWithImage(AtapiDevice& device, const std::uint8_t* image, std::int32_t size,
                                      bool bootIncluded);

// How an image reaches the drive, as far as its scrambling goes.
struct ImageRoute {
    bool specialModel = false;     // the drive is the special model with its own transfer
    bool takenAsPacked = false;    // the back-end takes the image as the package carries it (port level)
    bool bootTimeFallback = false;
    bool externalImage = false;    // the image came from a file named on the command line
    bool taggedDownload = false;   // the slot's kind selects the tagged download
};

// Whether the flash worker unscrambles this image before writing it: images from outside, the
// image-tag and fixed-tag images and those of protocols that take them as they are stay plain.
bool WorkerUnscrambles(const std::uint8_t* image, std::int32_t size, const ImageRoute& route);

}  // namespace atapi
