#pragma once
// Rijndael with independent key and block sizes (16, 24, 32 bytes); with key 16 and block 16 it
// is AES-128 (FIPS-197). The program uses it for the enciphered firmware bank and flash profile
// (CBC), the read-back of enciphered flash blocks, and the images stored enciphered (ECB).

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace cipher {

// Every failure of the cipher is raised with one of the fixed messages: "Empty key",
// "Incorrect key length", "Incorrect block length", "Object not Initialized",
// "Data not multiple of Block Size".
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CRijndael {
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };  // any value other than 1 and 2 is ECB

    CRijndael();
    virtual ~CRijndael();

    // Stores the sizes, copies `chain` (block-size bytes; null means all zeros) into the initial
    // and current chain value and builds both round-key schedules.
    void SetKey(const std::uint8_t* key, const std::uint8_t* chain, int keyLength = 16, int blockSize = 16);

    void EncryptOneBlock(const std::uint8_t* in, std::uint8_t* out);
    void DecryptOneBlock(const std::uint8_t* in, std::uint8_t* out);

    // `length` must be non-zero and a multiple of the block size. The current chain value
    // carries over between calls until the next SetKey. In and out may be the same buffer.
    void EncryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length, int mode);
    void DecryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length, int mode);

    bool Initialized() const { return initialized_; }
    int BlockSize() const { return blockSize_; }

private:
    static constexpr int kMaxRounds = 14;
    static constexpr int kMaxBlockWords = 8;

    bool initialized_ = false;
    std::uint32_t encryptKeys_[kMaxRounds + 1][kMaxBlockWords] = {};
    std::uint32_t decryptKeys_[kMaxRounds + 1][kMaxBlockWords] = {};
    int keyLength_ = 0;
    int blockSize_ = 0;
    int rounds_ = 0;
    std::uint8_t initialChain_[32] = {};
    std::uint8_t chain_[32] = {};
};

// AES-CMAC (RFC 4493) of `length` bytes under a 16-byte key, into a 16-byte tag. Keeps its
// state on the stack and does not touch any CRijndael.
// Length of a CMAC tag, the trailer that follows an enciphered bank or profile.
inline constexpr std::uint32_t kCmacTagLength = 16;

void Cmac128(const std::uint8_t* key, const std::uint8_t* data, std::size_t length, std::uint8_t* tag);

// Transfer key material taken from the drive's 240-byte extended inquiry reply: the chain value
// is the product identification field (bytes 16..31); the key is the sixteen bytes that follow
// the N range records (N at byte 115), bytes 116 + 8N .. 131 + 8N. `reply` must be readable up
// to byte 131 + 8N, at most 2171 for N = 255: the drive object's 64 KiB reply buffer always is.
void DeriveTransferKey(const std::uint8_t* reply, std::uint8_t* chain, std::uint8_t* key);

}  // namespace cipher
