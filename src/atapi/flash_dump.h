#pragma once
// The whole flash of a drive on the storage stack, read with the commands of the post-write check
// (READ BUFFER of the flash buffer where the drive answers it, otherwise the vendor's 128-byte
// flash block read), deciphered as that check deciphers. The drive does not announce its flash
// size: the reading goes on block by block until the drive refuses an address as outside its
// flash, which must happen on a 64 KiB boundary.

#include <cstdint>
#include <string>
#include <vector>

namespace atapi {

class AtapiDevice;

// Reads the flash of the drive selected in `device` into `flash`. False, with `failure` naming
// the command and the address, when a block cannot be read, or no end of the flash is found
// below 16 MiB.
bool ReadWholeFlash(AtapiDevice& device, std::vector<std::uint8_t>& flash, std::string& failure);

}  // namespace atapi
