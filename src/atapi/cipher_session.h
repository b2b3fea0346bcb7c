#pragma once
// The key material of enciphered transfers, as one extended inquiry reply gives it: whether the
// drive takes its data enciphered, the bank it wants enciphered, and the key and chain derived
// from the reply. A session enciphers and deciphers with them (AES-128 CBC) and seals data with
// its AES-CMAC trailer.

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/rijndael.h"

namespace atapi {

class CipherSession {
public:
    // Takes the encryption mode and, when the drive asks for enciphered transfers, the key
    // material from the extended inquiry reply `reply`. Without one the session is plain.
    void Open(const std::uint8_t* reply);
    // Open, and the bank the drive wants enciphered. False for a reply whose bank modulus is 0:
    // it names no bank.
    bool OpenWithBank(const std::uint8_t* reply);
    // No enciphering until the next Open.
    void Close() { enciphered_ = false; }

    bool Enciphered() const { return enciphered_; }
    std::int32_t Bank() const { return bank_; }
    const std::uint8_t* Key() const { return key_.data(); }
    const std::uint8_t* Chain() const { return chain_.data(); }

    void Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    void Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    // The AES-CMAC of `data`, kept as the trailer of the next commit.
    void Seal(const std::uint8_t* data, std::size_t length);
    const std::array<std::uint8_t, 16>& Trailer() const { return trailer_; }

private:
    cipher::CRijndael cipher_;
    bool enciphered_ = false;
    std::int32_t bank_ = 0;
    std::array<std::uint8_t, 16> chain_{};
    std::array<std::uint8_t, 16> key_{};
    std::array<std::uint8_t, 16> trailer_{};
};

}  // namespace atapi
