/*
 * Simulates the drive state that every command family shares. The constructor lays the configured
 * image into flash, takes the identity from the configuration or boots it from that flash, and
 * seeds memory and registers. The extended inquiry is rebuilt from the current identity on each
 * call, and Key() derives the transfer key from it, so a reboot that changes the identity changes
 * the key and chain as well. Flash reads for the host apply the injected faults first and encipher
 * last. Refuse and Reboot add to the record that tests read.
 */
#include "sim/drive_core.h"

#include <algorithm>

#include "cipher/rijndael.h"

namespace sim {
namespace {

// Drive memory the vendor commands reach: where the chip id is mirrored and the block the
// fixed-tag download reads and writes back.
constexpr std::uint32_t kChipIdAddress = 0x010800;
constexpr std::uint32_t kGuardBlockAddress = 0x020000;
// ReadRegister builds bit 1 of the strap register from bit 0 of the enable register and the
// configured strap.
constexpr std::uint32_t kStrapEnableRegister = 0x4816;
constexpr std::uint32_t kStrapRegister = 0x4814;

}  // namespace

// The flash gets flashSize bytes of flashFill. A shorter image leaves fill bytes after it, and a
// longer image is cut to flashSize.
DriveCore::DriveCore(DriveConfig config, FakeClock& clock) : config_(std::move(config)), clock_(clock) {
    flash_.assign(config_.flashSize, config_.flashFill);
    const std::size_t count = std::min(flash_.size(), config_.flashContents.size());
    std::copy_n(config_.flashContents.begin(), count, flash_.begin());
    // The configuration's image is emptied and its storage released, so flash_ is the only copy
    // the drive keeps.
    config_.flashContents.clear();
    config_.flashContents.shrink_to_fit();

    identity_ = IdentityFromConfig(config_);
    // When the flash holds no identification template, the configured identity stays and
    // record_.identityFound is set to false.
    if (config_.identityFromFlash) identity_ = IdentityAfterBoot(identity_, flash_, &record_.identityFound);

    // Memory gets the configured flash id at 0x010800..0x010803, not the reported override that
    // ReportedFlashId may return.
    for (int i = 0; i < 4; ++i) memory_[kChipIdAddress + i] = config_.flashId[i];
    memory_[kGuardBlockAddress + 192] = 0xA5;
    memory_[kGuardBlockAddress + 704] = 0xA5;
    registers_[0x4810] = 0x11;
    registers_[kStrapRegister] = 0x40;
    registers_[kStrapEnableRegister] = 0x08;
    unitAttention_ = config_.unitAttentionAtStart;
    // The fault counts are copied so that each drive uses up its own budget of corrupted reads.
    readbackCorruptions_ = config_.faults.corruptReadbacks;
    flashReadCorruptions_ = config_.faults.corruptFlashReads;
}

std::array<std::uint8_t, 4> DriveCore::ReportedFlashId() const {
    return config_.faults.reportedFlashId.value_or(config_.flashId);
}

std::array<std::uint8_t, kExtendedInquiryLength> DriveCore::ExtendedInquiry() const {
    return BuildExtendedInquiry(identity_, config_, ReportedFlashId());
}

bool DriveCore::Enciphers() const {
    return config_.extendedInquiry && EncryptionByteEnciphers(config_.encryption);
}

std::uint32_t DriveCore::EncipheredBank() const {
    const auto id = ReportedFlashId();
    const std::uint32_t sum = std::uint32_t{id[0]} + id[1];
    // A modulus of 0 names no bank; such a drive takes bank 0.
    if (config_.bankModulus > 8) return sum & 7;
    if (config_.bankModulus == 0) return 0;
    return sum % config_.bankModulus;
}

void DriveCore::Encipher(std::span<std::uint8_t> data) const {
    if (data.empty()) return;
    // Each call builds a fresh cipher object, so the CBC chain restarts from the product bytes and
    // never carries over from an earlier buffer.
    const TransferKey material = Key();
    cipher::CRijndael cipher;
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.EncryptBuffer(data.data(), data.data(), data.size(), cipher::CRijndael::CBC);
}

void DriveCore::Decipher(std::span<std::uint8_t> data) const {
    if (data.empty()) return;
    const TransferKey material = Key();
    cipher::CRijndael cipher;
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.DecryptBuffer(data.data(), data.data(), data.size(), cipher::CRijndael::CBC);
}

bool DriveCore::TrailerMatches(std::span<const std::uint8_t> enciphered, std::span<const std::uint8_t> trailer) const {
    if (trailer.size() != 16) return false;
    const TransferKey material = Key();
    std::array<std::uint8_t, 16> tag{};
    // The tag is a CMAC over the enciphered bytes with the transfer key, not over the plaintext.
    cipher::Cmac128(material.key.data(), enciphered.data(), enciphered.size(), tag.data());
    return std::equal(tag.begin(), tag.end(), trailer.begin());
}

bool DriveCore::ReadFlashForHost(std::uint32_t address, std::uint32_t length, std::vector<std::uint8_t>& out) {
    // The sum is taken in 64 bits so that a large address plus length cannot wrap around and pass
    // the check.
    if (std::uint64_t{address} + length > flash_.size()) return false;
    if (Enciphers() && length % 16 != 0) return false;
    out.assign(flash_.begin() + address, flash_.begin() + address + length);
    // One corrupted read flips bit 0 of the middle byte; a 32-byte read gets out[16] ^= 0x01. The
    // "always" flag does not use up the counter.
    if (length > 0 && (config_.faults.corruptFlashReadsAlways || flashReadCorruptions_ > 0)) {
        if (flashReadCorruptions_ > 0) --flashReadCorruptions_;
        out[length / 2] ^= 0x01;
    }
    const std::optional<std::uint32_t> unsteady = config_.faults.unsteadyFlashAddress;
    // Each read that covers the unsteady cell toggles the flag, so the first such read is altered,
    // the second is not, and so on. Reads that miss the cell leave the alternation as it is.
    if (unsteady && *unsteady >= address && *unsteady - address < length) {
        unsteadyReadAltered_ = !unsteadyReadAltered_;
        if (unsteadyReadAltered_) out[*unsteady - address] ^= 0x01;
    }
    // Faults go in before enciphering, so the host receives the ciphertext of altered plaintext.
    if (Enciphers()) Encipher(out);
    return true;
}

bool DriveCore::TakeReadbackCorruption() {
    if (config_.faults.corruptReadbacksAlways) return true;
    if (readbackCorruptions_ == 0) return false;
    --readbackCorruptions_;
    return true;
}

std::uint8_t DriveCore::ReadMemory(std::uint32_t address) const {
    // Only the low 24 bits address memory, so 0x01010800 reads the same byte as 0x010800.
    // WriteMemory masks the same way.
    const auto found = memory_.find(address & 0xFFFFFF);
    return found == memory_.end() ? 0 : found->second;
}

void DriveCore::WriteMemory(std::uint32_t address, std::uint8_t value) { memory_[address & 0xFFFFFF] = value; }

std::uint8_t DriveCore::ReadRegister(std::uint32_t address) const {
    const auto found = registers_.find(address);
    std::uint8_t value = found == registers_.end() ? 0 : found->second;
    if (address == kStrapRegister) {
        // Bit 1 shows the board strap only while the strap latch (bit 0 of 0x4816) is enabled.
        const bool latched = (ReadRegister(kStrapEnableRegister) & 0x01) != 0;
        // With 0x40 stored, the value reads 0x40 while bit 0 of 0x4816 is clear. Once that bit is
        // set and config_.strap is true, it reads 0x42.
        value = static_cast<std::uint8_t>((value & ~0x02) | (latched && config_.strap ? 0x02 : 0x00));
    }
    return value;
}

bool DriveCore::TakeRebootRequest() {
    const bool requested = rebootRequested_;
    rebootRequested_ = false;
    return requested;
}

void DriveCore::Reboot() {
    identity_ = IdentityAfterBoot(identity_, flash_, &record_.identityFound);
    ++record_.reboots;
    // Booting() stays true until the clock reaches this time.
    readyAt_ = clock_.Seconds() + config_.rebootSeconds;
    unitAttention_ = true;
}

Completion DriveCore::Refuse(Sense why, const std::string& reason) {
    // Refusals after the first 1000 still answer CHECK CONDITION but are no longer noted.
    if (record_.events.size() < 1000) record_.events.push_back(reason);
    return Completion::Check(why);
}

}  // namespace sim
