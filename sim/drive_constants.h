#pragma once
// Values that only the drive firmware and the product know: the guard tags the vendor download
// commands must carry, the guard bytes of the closing command and the rule of the post-flash
// handshake. These are our own choices; they live here, in one place, so that they can be
// aligned with the product's data (a real product replaces both sides together). Each is also
// a property of the simulated drive that a scenario may override.

#include <array>
#include <cstdint>
#include <string_view>

namespace sim::drive_constants {

// FD F1 followed by this tag in CDB bytes 2..5 unlocks the tagged (FA) download.
inline constexpr std::string_view kTaggedUnlockTag = "ZFTD";

// CC 01 with one of these tags in CDB bytes 4..7 enters (byte 2 = 1) or leaves (byte 2 = 0) the
// fixed-tag download mode. A drive answers exactly one of them; the host tries them in order.
inline constexpr std::array<std::string_view, 4> kFixedModeTags = {"ZFM0", "ZFM1", "ZFM2", "ZFM3"};
// Which of the four the simulated drive answers unless told otherwise: the last one, so that a
// host which does not try all four in order fails.
inline constexpr int kDefaultFixedModeTagIndex = 3;

// The 4-byte tag a drive of the image-tag family expects in CC 01 (bytes 4..7); images for it
// carry the same tag (boot part bytes 32768..32771, main part bytes 1769474..1769477).
inline constexpr std::string_view kDefaultImageModeTag = "ZFIM";

// F0 00 with this 9-character tag in bytes 2..10 (and 0xAA in byte 11) opens the model-tag
// download.
inline constexpr std::string_view kModelTag = "ZRFMODEL1";

// The two guard bytes of the closing command DF 0A 00 00 F0 00 00 00 00 00 g0 g1.
inline constexpr std::array<std::uint8_t, 2> kClosingGuardBytes = {0x5A, 0xC3};

// DF 0D with this byte in byte 5 unlocks the controller's low-level flash mode (entered through
// the task-file registers of the drive's IDE channel).
inline constexpr std::uint8_t kLowLevelUnlockGuard = 0x6B;

// The post-flash handshake: the answer to a challenge, derived from the six 16-bit words of the
// information block (DF 89; a word of 0 counts as 1) and two bytes of the challenge (DF 00 0A
// 00). The host puts the answer, high byte first, at bytes 34 and 35 of its 128-byte response
// (DF 00 0A 01).
inline constexpr std::uint16_t kHandshakeSeed = 0x5A17;
inline constexpr std::array<std::uint16_t, 6> kHandshakeAddends = {0x0131, 0x2203, 0x0457, 0x1809, 0x30B1, 0x0E0F};
inline constexpr int kHandshakeChallengeHigh = 7;   // challenge byte mixed into the answer's high byte
inline constexpr int kHandshakeChallengeLow = 93;   // challenge byte mixed into the answer's low byte
inline constexpr int kHandshakeAnswerOffset = 34;   // position of the answer in the response

inline constexpr std::uint16_t HandshakeAnswer(const std::array<std::uint16_t, 6>& words,
                                               std::uint8_t challengeHigh, std::uint8_t challengeLow) {
    std::uint32_t value = kHandshakeSeed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t word = words[i] == 0 ? 1 : words[i];
        value = (value * word + kHandshakeAddends[i]) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(value ^ ((std::uint32_t{challengeHigh} << 8) | challengeLow));
}

// The six words of the information block a drive answers unless told otherwise.
inline constexpr std::array<std::uint16_t, 6> kDefaultInfoWords = {0x0102, 0x0000, 0x1F40, 0x0007, 0x8001, 0x0033};

}  // namespace sim::drive_constants
