// AES-CMAC (RFC 4493) for the trailers of enciphered firmware banks and flash profiles, and the
// transfer key material taken from the drive's extended inquiry reply.
#include <cstring>

#include "cipher/rijndael.h"
#include "cipher/rijndael_core.h"

namespace cipher {
namespace {

constexpr int kBlock = 16;
constexpr int kAes128Rounds = 10;

// Doubling in GF(2^128): shift left by one bit, folding the carry back in with the constant 0x87.
void DoubleSubkey(const std::uint8_t* in, std::uint8_t* out) {
    const bool carry = (in[0] & 0x80) != 0;
    for (int i = 0; i < kBlock - 1; ++i) out[i] = static_cast<std::uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
    out[kBlock - 1] = static_cast<std::uint8_t>(in[kBlock - 1] << 1);
    if (carry) out[kBlock - 1] ^= 0x87;
}

}  // namespace

void Cmac128(const std::uint8_t* key, const std::uint8_t* data, std::size_t length, std::uint8_t* tag) {
    rijndael::RoundKeys schedule;
    rijndael::ExpandEncryptKeys(key, kBlock, kBlock, kAes128Rounds, schedule);
    auto encrypt = [&schedule](const std::uint8_t* in, std::uint8_t* out) {
        rijndael::EncryptBlock(schedule, kBlock, kAes128Rounds, in, out);
    };

    std::uint8_t subkey1[kBlock];
    std::uint8_t subkey2[kBlock];
    std::uint8_t zero[kBlock] = {};
    std::uint8_t l[kBlock];
    encrypt(zero, l);
    DoubleSubkey(l, subkey1);
    DoubleSubkey(subkey1, subkey2);

    // An empty message counts as one incomplete block.
    const std::size_t blocks = length == 0 ? 1 : (length + kBlock - 1) / kBlock;
    const std::size_t lastOffset = (blocks - 1) * kBlock;
    const std::size_t lastLength = length - lastOffset;

    std::uint8_t last[kBlock] = {};
    if (lastLength == kBlock) {
        std::memcpy(last, data + lastOffset, kBlock);
        for (int i = 0; i < kBlock; ++i) last[i] ^= subkey1[i];
    } else {
        if (lastLength != 0) std::memcpy(last, data + lastOffset, lastLength);
        last[lastLength] = 0x80;
        for (int i = 0; i < kBlock; ++i) last[i] ^= subkey2[i];
    }

    std::uint8_t x[kBlock] = {};
    for (std::size_t block = 0; block + 1 < blocks; ++block) {
        for (int i = 0; i < kBlock; ++i) x[i] ^= data[block * kBlock + i];
        encrypt(x, x);
    }
    for (int i = 0; i < kBlock; ++i) x[i] ^= last[i];
    encrypt(x, tag);
}

void DeriveTransferKey(const std::uint8_t* reply, std::uint8_t* chain, std::uint8_t* key) {
    const std::size_t records = reply[115];
    std::memcpy(chain, reply + 16, 16);
    std::memcpy(key, reply + 116 + 8 * records, 16);
}

}  // namespace cipher
