#pragma once
// Values the product and its drives fix between them and that the program cannot derive: the
// drive model that takes the model-tag download, the family codes of the image-tag images, the
// tag of the model-tag download, the guard bytes of the closing vendor command, the memory
// marker, and the rule of the post-flash handshake answer. These are our own choices, shared
// with the simulated drive (sim/drive_constants.h); a real product replaces both together. The
// guard tags of the tagged and fixed-tag downloads live with the command set (guard_tags.h).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace atapi::product_data {

// The one drive model (vendor and product identity, 15 characters) that is updated with the
// model-tag download after its tray has been opened.
inline constexpr std::string_view kSpecialModel = "ZERFIN  CDM-115";
static_assert(kSpecialModel.size() == 15);

// Images of the image-tag family carry one of these codes at byte 8 of their main part; the two
// differ only in their fourth character.
inline constexpr std::array<std::string_view, 2> kImageTagFamilyCodes = {"ZRIA", "ZRIB"};

// F0 00 with this tag in CDB bytes 2..10 (and 0xAA in byte 11) opens the model-tag download.
inline constexpr std::string_view kModelTag = "ZRFMODEL1";
static_assert(kModelTag.size() == 9);

// The guard byte in byte 5 of the low-level flash unlock DF 00 0D 00 00 g0, sent over the
// task-file registers before the controller is switched into its flash mode.
inline constexpr std::uint8_t kLowLevelUnlockGuard = 0x6B;

// The two guard bytes that end the closing vendor command DF 0A 00 00 F0 00 00 00 00 00 g0 g1.
inline constexpr std::array<std::uint8_t, 2> kClosingGuardBytes = {0x5A, 0xC3};

// The memory marker written after a successful update: four characters poked at a base that
// depends on the kind of drive.
inline constexpr std::array<std::uint8_t, 4> kMemoryMarker = {'M', 'T', 'B', 'F'};

// The post-flash handshake answer, from the six 16-bit words of the information block (a word
// of 0 counts as 1) and two bytes of the challenge; it goes high byte first into bytes 34 and
// 35 of the 128-byte response.
inline constexpr std::uint16_t kHandshakeSeed = 0x5A17;
inline constexpr std::array<std::uint16_t, 6> kHandshakeAddends = {0x0131, 0x2203, 0x0457, 0x1809, 0x30B1, 0x0E0F};
inline constexpr int kHandshakeChallengeHigh = 7;
inline constexpr int kHandshakeChallengeLow = 93;
inline constexpr int kHandshakeAnswerOffset = 34;

std::uint16_t HandshakeAnswer(std::span<const std::uint16_t, 6> words, std::uint8_t challengeHigh,
                              std::uint8_t challengeLow);

// True when the four bytes at `code` are one of the image-tag family codes.
bool IsImageTagFamilyCode(const std::uint8_t* code);

}  // namespace atapi::product_data
