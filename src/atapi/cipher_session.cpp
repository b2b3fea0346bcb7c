// The key material of enciphered transfers.
#include "atapi/cipher_session.h"

#include "atapi/extended_reply.h"

namespace atapi {

// key_ and chain_ are rewritten only when the reply asks for enciphering. Otherwise they keep what
// an earlier Open derived, or their initial zeros.
void CipherSession::Open(const std::uint8_t* reply) {
    enciphered_ = extended_reply::TransfersEnciphered(reply);
    if (enciphered_) cipher::DeriveTransferKey(reply, chain_.data(), key_.data());
}

bool CipherSession::OpenWithBank(const std::uint8_t* reply) {
    const auto bank = extended_reply::EncipheredBankOf(reply);
    // The check comes before Open, so a failing call leaves enciphered_, bank_, the key and the
    // chain as they were.
    if (!bank) return false;
    bank_ = *bank;
    Open(reply);
    return true;
}

void CipherSession::Encipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    // Setting the key with chain_ before every call starts each buffer's chaining from the same
    // value instead of continuing from the previous buffer.
    cipher_.SetKey(key_.data(), chain_.data(), 16, 16);
    cipher_.EncryptBuffer(in, out, length, cipher::CRijndael::CBC);
}

void CipherSession::Decipher(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    cipher_.SetKey(key_.data(), chain_.data(), 16, 16);
    cipher_.DecryptBuffer(in, out, length, cipher::CRijndael::CBC);
}

void CipherSession::Seal(const std::uint8_t* data, std::size_t length) {
    cipher::Cmac128(key_.data(), data, length, trailer_.data());
}

}  // namespace atapi
