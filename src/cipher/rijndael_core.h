#pragma once
// The Rijndael round functions shared by the cipher object and the CMAC routine. Internal to the
// cipher library: the rest of the program uses CRijndael and Cmac128.
//
// A state or round key is a row of up to 8 big-endian words, one word per column of 4 bytes.

#include <cstdint>

namespace cipher::rijndael {

inline constexpr int kMaxRounds = 14;
inline constexpr int kMaxColumns = 8;

using RoundKeys = std::uint32_t[kMaxRounds + 1][kMaxColumns];

// Rounds for the given key and block sizes in bytes (16, 24 or 32 each).
int RoundsFor(int keyLength, int blockSize);

// Expands `key` (keyLength bytes) into rounds + 1 encryption round keys of blockSize / 4 words.
void ExpandEncryptKeys(const std::uint8_t* key, int keyLength, int blockSize, int rounds, RoundKeys& encrypt);

// Derives the round keys of the equivalent inverse cipher from the encryption round keys.
void DeriveDecryptKeys(const RoundKeys& encrypt, int blockSize, int rounds, RoundKeys& decrypt);

// One block of blockSize bytes; `in` and `out` may be the same buffer.
void EncryptBlock(const RoundKeys& encrypt, int blockSize, int rounds, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlock(const RoundKeys& decrypt, int blockSize, int rounds, const std::uint8_t* in, std::uint8_t* out);

}  // namespace cipher::rijndael
