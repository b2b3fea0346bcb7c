// Rijndael with 32-bit round tables. The S-box, its inverse, the round constants and the four
// encryption and decryption tables are computed once, at first use, from the arithmetic of
// GF(2^8) with the polynomial 0x11B and the affine constant 0x63, so no constant table is typed in.
#include "cipher/rijndael.h"

#include <cstring>

#include "cipher/rijndael_core.h"

namespace cipher {
namespace rijndael {
namespace {

// All lookup tables for the cipher, built once by BuildTables and then only read. The sbox is a
// permutation of the 256 byte values, so inverseSbox is its exact inverse.
struct Tables {
    std::uint8_t sbox[256];
    std::uint8_t inverseSbox[256];
    std::uint32_t encrypt[4][256];  // SubBytes and MixColumns of one byte, per row position
    std::uint32_t decrypt[4][256];  // InvSubBytes and InvMixColumns of one byte, per row position
    // Successive powers of 2 in the field, starting at 1. The highest index the key schedule reads
    // is 28: a 4-word key with 8 columns and 14 rounds ends at word 119, and 119 / 4 - 1 is 28.
    std::uint8_t roundConstants[32];
};

// Shift-and-add multiplication in GF(2^8). Each set bit of b adds (XORs) the current a into the
// product; a is then doubled, with the 0x1B reduction when its top bit falls out. For example,
// 0x57 times 0x13 gives 0xFE.
std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
        b >>= 1;
    }
    return product;
}

std::uint8_t RotateByteLeft(std::uint8_t value, int bits) {
    // Only called with bits 1 to 4, so both shift counts stay between 4 and 7.
    return static_cast<std::uint8_t>((value << bits) | (value >> (8 - bits)));
}

std::uint32_t RotateRight(std::uint32_t value, int bits) {
    // The zero case is handled separately because shifting a 32-bit value by 32 is undefined in
    // C++. Row 0 asks for a rotation of 0.
    return bits == 0 ? value : (value >> bits) | (value << (32 - bits));
}

std::uint32_t Pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// Inverts each byte through a log/antilog table, then applies the affine map to get the S-box.
// From the S-box it derives the per-row round tables and the round constants.
Tables BuildTables() {
    Tables t{};
    // Powers of the generator 3 give logarithms, and with them every multiplicative inverse.
    std::uint8_t power[255];
    // logarithm[0] is never read, because zero has no logarithm and is handled apart below.
    std::uint8_t logarithm[256] = {};
    std::uint8_t value = 1;
    // The generator 3 runs through all 255 non-zero bytes in 255 steps. Each non-zero value
    // therefore gets exactly one logarithm.
    for (int i = 0; i < 255; ++i) {
        power[i] = value;
        logarithm[value] = static_cast<std::uint8_t>(i);
        value = Multiply(value, 3);
    }
    for (int x = 0; x < 256; ++x) {
        // The inverse of 3^L is 3^(255-L). The % 255 maps L = 0 (x = 1) back to power[0] = 1. Zero
        // is given 0 as its own image.
        std::uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        // Affine step: the inverse XORed with its four left rotations and the constant 0x63. For x
        // = 0 this gives 0x63.
        std::uint8_t s = static_cast<std::uint8_t>(inverse ^ RotateByteLeft(inverse, 1) ^ RotateByteLeft(inverse, 2) ^
                                                   RotateByteLeft(inverse, 3) ^ RotateByteLeft(inverse, 4) ^ 0x63);
        t.sbox[x] = s;
        // Filling the inverse by the S-box's output works because every s value occurs exactly
        // once.
        t.inverseSbox[s] = static_cast<std::uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
        std::uint8_t s = t.sbox[x];
        std::uint8_t si = t.inverseSbox[x];
        // One byte's column contribution for row 0 after SubBytes and MixColumns, as the column
        // (2s, s, s, 3s).
        std::uint32_t e = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
        // The InvMixColumns column (14, 9, 13, 11) applied to the inverse S-box value. Indexing
        // this table by sbox[b] therefore yields InvMixColumns of b alone.
        std::uint32_t d = Pack(Multiply(si, 0x0E), Multiply(si, 0x09), Multiply(si, 0x0D), Multiply(si, 0x0B));
        for (int row = 0; row < 4; ++row) {
            // Rotating right by 8 bits per row moves the same column to the byte's row. Row 1 of
            // the encrypt table is (3s, 2s, s, s).
            t.encrypt[row][x] = RotateRight(e, 8 * row);
            t.decrypt[row][x] = RotateRight(d, 8 * row);
        }
    }
    // value is reused here and restarts at 1, so constant 0 is 1, constant 1 is 2, and so on.
    value = 1;
    for (std::uint8_t& constant : t.roundConstants) {
        constant = value;
        value = Multiply(value, 2);
    }
    return t;
}

const Tables& GetTables() {
    // A function-local static is initialised once, even under concurrent first calls, and every
    // later call returns the same tables.
    static const Tables tables = BuildTables();
    return tables;
}

// ShiftRows offsets of rows 1..3 for 4, 6 and 8 columns.
struct Shifts {
    int row1, row2, row3;
};

std::uint32_t Load(const std::uint8_t* p) { return Pack(p[0], p[1], p[2], p[3]); }

void Store(std::uint32_t word, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(word >> 24);
    p[1] = static_cast<std::uint8_t>(word >> 16);
    p[2] = static_cast<std::uint8_t>(word >> 8);
    p[3] = static_cast<std::uint8_t>(word);
}

// Index 0 is the most significant byte, which is row 0 of the column. This matches how Load packs
// p[0] first.
std::uint8_t Byte(std::uint32_t word, int index) { return static_cast<std::uint8_t>(word >> (24 - 8 * index)); }

std::uint32_t SubWord(const Tables& t, std::uint32_t word) {
    return Pack(t.sbox[Byte(word, 0)], t.sbox[Byte(word, 1)], t.sbox[Byte(word, 2)], t.sbox[Byte(word, 3)]);
}

}  // namespace

// The larger of the key and block word counts plus 6. A 16-byte key with a 32-byte block gives 8 +
// 6 = 14 rounds; 16 and 16 give 10.
int RoundsFor(int keyLength, int blockSize) {
    int keyWords = keyLength / 4;
    int blockWords = blockSize / 4;
    return (keyWords > blockWords ? keyWords : blockWords) + 6;
}

// Key schedule: the first keyWords words are the key itself. Each later word is the word keyWords
// back XORed with the previous word. The previous word is first transformed at the start of each
// key-length group.
void ExpandEncryptKeys(const std::uint8_t* key, int keyLength, int blockSize, int rounds, RoundKeys& encrypt) {
    const Tables& t = GetTables();
    const int keyWords = keyLength / 4;
    const int columns = blockSize / 4;
    // rounds comes from RoundsFor, so total is always larger than keyWords and fits the buffer
    // below. The largest case is 8 columns times 15, which is 120 words.
    const int total = columns * (rounds + 1);
    // Sized for the largest schedule: 8 columns times 15 round keys.
    std::uint32_t words[kMaxColumns * (kMaxRounds + 1)];
    for (int i = 0; i < keyWords; ++i) words[i] = Load(key + 4 * i);
    for (int i = keyWords; i < total; ++i) {
        std::uint32_t temp = words[i - 1];
        // At each multiple of the key length the previous word is rotated left one byte,
        // substituted, and given the round constant in its top byte. For i = 8 with a 4-word key
        // this uses roundConstants[1], which is 2.
        if (i % keyWords == 0) {
            temp = SubWord(t, (temp << 8) | (temp >> 24)) ^ (std::uint32_t{t.roundConstants[i / keyWords - 1]} << 24);
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = SubWord(t, temp);
        }
        // For 8-word keys the branch above also substitutes, without rotating, the word at
        // position 4 of each group.
        words[i] = words[i - keyWords] ^ temp;
    }
    // Cuts the word stream into round keys of `columns` words. With 6 columns, word 13 lands in
    // round 2, column 1.
    for (int i = 0; i < total; ++i) encrypt[i / columns][i % columns] = words[i];
}

// Builds the equivalent inverse cipher's schedule. The round-key order is reversed, and
// InvMixColumns is applied to every key except the first and last, so decryption can use the same
// table-driven round shape as encryption.
void DeriveDecryptKeys(const RoundKeys& encrypt, int blockSize, int rounds, RoundKeys& decrypt) {
    const Tables& t = GetTables();
    const int columns = blockSize / 4;
    for (int c = 0; c < columns; ++c) {
        // The outer keys are only swapped, because the first and last AddRoundKey of decryption
        // have no InvMixColumns around them.
        decrypt[0][c] = encrypt[rounds][c];
        decrypt[rounds][c] = encrypt[0][c];
    }
    for (int r = 1; r < rounds; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::uint32_t w = encrypt[rounds - r][c];
            // Passing each byte through sbox first cancels the inverse S-box built into the
            // decrypt tables. The XOR of the four rows is then InvMixColumns of w.
            decrypt[r][c] = t.decrypt[0][t.sbox[Byte(w, 0)]] ^ t.decrypt[1][t.sbox[Byte(w, 1)]] ^
                            t.decrypt[2][t.sbox[Byte(w, 2)]] ^ t.decrypt[3][t.sbox[Byte(w, 3)]];
        }
    }
}

namespace {

// The round functions for a block of Columns words. The column count is a compile-time constant,
// so every ShiftRows index below is fixed arithmetic the compiler folds: no division per byte.
template <int Columns>
void EncryptColumns(const Tables& t, const RoundKeys& encrypt, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    // For 4 and 6 columns the row offsets are 1, 2, 3; for 8 columns they are 1, 3, 4.
    constexpr Shifts shift = Columns == 8 ? Shifts{1, 3, 4} : Shifts{1, 2, 3};
    std::uint32_t state[Columns];
    std::uint32_t next[Columns];
    // Initial AddRoundKey with round key 0.
    for (int c = 0; c < Columns; ++c) state[c] = Load(in + 4 * c) ^ encrypt[0][c];
    for (int r = 1; r < rounds; ++r) {
        for (int c = 0; c < Columns; ++c) {
            // Row k of the new column c comes from column c + shift of row k, as ShiftRows
            // requires. With 8 columns, row 3 of column 6 is read from column (6 + 4) % 8 = 2.
            next[c] = t.encrypt[0][Byte(state[c], 0)] ^ t.encrypt[1][Byte(state[(c + shift.row1) % Columns], 1)] ^
                      t.encrypt[2][Byte(state[(c + shift.row2) % Columns], 2)] ^
                      t.encrypt[3][Byte(state[(c + shift.row3) % Columns], 3)] ^ encrypt[r][c];
        }
        // Each new column reads several old columns, so the round is written into `next` and
        // copied back only after all columns are done.
        std::memcpy(state, next, sizeof state);
    }
    for (int c = 0; c < Columns; ++c) {
        // The last round has no MixColumns. Plain S-box bytes are packed in place of the table
        // words.
        next[c] = Pack(t.sbox[Byte(state[c], 0)], t.sbox[Byte(state[(c + shift.row1) % Columns], 1)],
                       t.sbox[Byte(state[(c + shift.row2) % Columns], 2)],
                       t.sbox[Byte(state[(c + shift.row3) % Columns], 3)]) ^
                  encrypt[rounds][c];
    }
    // The output is written only after the whole input has been read, which lets `in` and `out` be
    // the same buffer.
    for (int c = 0; c < Columns; ++c) Store(next[c], out + 4 * c);
}

template <int Columns>
void DecryptColumns(const Tables& t, const RoundKeys& decrypt, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    constexpr Shifts shift = Columns == 8 ? Shifts{1, 3, 4} : Shifts{1, 2, 3};
    // Inverse ShiftRows takes row k of column c from column c - shift, written as c + Columns - shift.
    constexpr int from1 = Columns - shift.row1;
    // With 8 columns, row 3 of column 0 is read from column (0 + 4) % 8 = 4, and row 1 from column
    // 7, one to the left.
    constexpr int from2 = Columns - shift.row2;
    constexpr int from3 = Columns - shift.row3;
    std::uint32_t state[Columns];
    std::uint32_t next[Columns];
    // The decrypt schedule's round 0 is the encryption's last round key, so this undoes the final
    // AddRoundKey first.
    for (int c = 0; c < Columns; ++c) state[c] = Load(in + 4 * c) ^ decrypt[0][c];
    for (int r = 1; r < rounds; ++r) {
        for (int c = 0; c < Columns; ++c) {
            next[c] = t.decrypt[0][Byte(state[c], 0)] ^ t.decrypt[1][Byte(state[(c + from1) % Columns], 1)] ^
                      t.decrypt[2][Byte(state[(c + from2) % Columns], 2)] ^
                      t.decrypt[3][Byte(state[(c + from3) % Columns], 3)] ^ decrypt[r][c];
        }
        // The same reason for the separate `next` buffer applies here as in encryption.
        std::memcpy(state, next, sizeof state);
    }
    for (int c = 0; c < Columns; ++c) {
        // The final inverse round uses the inverse S-box without InvMixColumns, mirroring the last
        // encryption round.
        next[c] = Pack(t.inverseSbox[Byte(state[c], 0)], t.inverseSbox[Byte(state[(c + from1) % Columns], 1)],
                       t.inverseSbox[Byte(state[(c + from2) % Columns], 2)],
                       t.inverseSbox[Byte(state[(c + from3) % Columns], 3)]) ^
                  decrypt[rounds][c];
    }
    for (int c = 0; c < Columns; ++c) Store(next[c], out + 4 * c);
}

// The 16-byte block (four columns), the one the images and CMAC use: the state in four words, each
// round written out so the compiler keeps it in registers.
void EncryptFour(const Tables& t, const RoundKeys& encrypt, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    // The same computation as EncryptColumns<4>, with the column offsets 1, 2, 3 spelled out as
    // fixed words.
    const auto& e = t.encrypt;
    std::uint32_t s0 = Load(in) ^ encrypt[0][0];
    std::uint32_t s1 = Load(in + 4) ^ encrypt[0][1];
    std::uint32_t s2 = Load(in + 8) ^ encrypt[0][2];
    std::uint32_t s3 = Load(in + 12) ^ encrypt[0][3];
    for (int r = 1; r < rounds; ++r) {
        const std::uint32_t* key = encrypt[r];
        // New column 0 takes row 0 from column 0, row 1 from column 1, row 2 from column 2 and row
        // 3 from column 3. Each later column shifts this pattern by one.
        const std::uint32_t t0 = e[0][s0 >> 24] ^ e[1][(s1 >> 16) & 0xFF] ^ e[2][(s2 >> 8) & 0xFF] ^ e[3][s3 & 0xFF] ^ key[0];
        const std::uint32_t t1 = e[0][s1 >> 24] ^ e[1][(s2 >> 16) & 0xFF] ^ e[2][(s3 >> 8) & 0xFF] ^ e[3][s0 & 0xFF] ^ key[1];
        const std::uint32_t t2 = e[0][s2 >> 24] ^ e[1][(s3 >> 16) & 0xFF] ^ e[2][(s0 >> 8) & 0xFF] ^ e[3][s1 & 0xFF] ^ key[2];
        const std::uint32_t t3 = e[0][s3 >> 24] ^ e[1][(s0 >> 16) & 0xFF] ^ e[2][(s1 >> 8) & 0xFF] ^ e[3][s2 & 0xFF] ^ key[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // The last round again uses plain S-box bytes. All four state words are final before the first
    // Store.
    const auto* box = t.sbox;
    const std::uint32_t* key = encrypt[rounds];
    Store(Pack(box[s0 >> 24], box[(s1 >> 16) & 0xFF], box[(s2 >> 8) & 0xFF], box[s3 & 0xFF]) ^ key[0], out);
    Store(Pack(box[s1 >> 24], box[(s2 >> 16) & 0xFF], box[(s3 >> 8) & 0xFF], box[s0 & 0xFF]) ^ key[1], out + 4);
    Store(Pack(box[s2 >> 24], box[(s3 >> 16) & 0xFF], box[(s0 >> 8) & 0xFF], box[s1 & 0xFF]) ^ key[2], out + 8);
    Store(Pack(box[s3 >> 24], box[(s0 >> 16) & 0xFF], box[(s1 >> 8) & 0xFF], box[s2 & 0xFF]) ^ key[3], out + 12);
}

void DecryptFour(const Tables& t, const RoundKeys& decrypt, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    const auto& d = t.decrypt;
    std::uint32_t s0 = Load(in) ^ decrypt[0][0];
    std::uint32_t s1 = Load(in + 4) ^ decrypt[0][1];
    std::uint32_t s2 = Load(in + 8) ^ decrypt[0][2];
    std::uint32_t s3 = Load(in + 12) ^ decrypt[0][3];
    for (int r = 1; r < rounds; ++r) {
        const std::uint32_t* key = decrypt[r];
        // Inverse ShiftRows takes row 1 from the column to the left. New column 0 therefore reads
        // row 1 from s3, row 2 from s2 and row 3 from s1.
        const std::uint32_t t0 = d[0][s0 >> 24] ^ d[1][(s3 >> 16) & 0xFF] ^ d[2][(s2 >> 8) & 0xFF] ^ d[3][s1 & 0xFF] ^ key[0];
        const std::uint32_t t1 = d[0][s1 >> 24] ^ d[1][(s0 >> 16) & 0xFF] ^ d[2][(s3 >> 8) & 0xFF] ^ d[3][s2 & 0xFF] ^ key[1];
        const std::uint32_t t2 = d[0][s2 >> 24] ^ d[1][(s1 >> 16) & 0xFF] ^ d[2][(s0 >> 8) & 0xFF] ^ d[3][s3 & 0xFF] ^ key[2];
        const std::uint32_t t3 = d[0][s3 >> 24] ^ d[1][(s2 >> 16) & 0xFF] ^ d[2][(s1 >> 8) & 0xFF] ^ d[3][s0 & 0xFF] ^ key[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const auto* box = t.inverseSbox;
    const std::uint32_t* key = decrypt[rounds];
    // Only locals are read here, so in-place use with in == out still holds.
    Store(Pack(box[s0 >> 24], box[(s3 >> 16) & 0xFF], box[(s2 >> 8) & 0xFF], box[s1 & 0xFF]) ^ key[0], out);
    Store(Pack(box[s1 >> 24], box[(s0 >> 16) & 0xFF], box[(s3 >> 8) & 0xFF], box[s2 & 0xFF]) ^ key[1], out + 4);
    Store(Pack(box[s2 >> 24], box[(s1 >> 16) & 0xFF], box[(s0 >> 8) & 0xFF], box[s3 & 0xFF]) ^ key[2], out + 8);
    Store(Pack(box[s3 >> 24], box[(s2 >> 16) & 0xFF], box[(s1 >> 8) & 0xFF], box[s0 & 0xFF]) ^ key[3], out + 12);
}

}  // namespace

// Sizes other than 16 and 24 fall to the 8-column path. SetKey only admits 16, 24 and 32.
void EncryptBlock(const RoundKeys& encrypt, int blockSize, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    const Tables& t = GetTables();
    switch (blockSize) {
        case 16: EncryptFour(t, encrypt, rounds, in, out); return;
        case 24: EncryptColumns<6>(t, encrypt, rounds, in, out); return;
        default: EncryptColumns<8>(t, encrypt, rounds, in, out); return;
    }
}

void DecryptBlock(const RoundKeys& decrypt, int blockSize, int rounds, const std::uint8_t* in, std::uint8_t* out) {
    const Tables& t = GetTables();
    switch (blockSize) {
        case 16: DecryptFour(t, decrypt, rounds, in, out); return;
        case 24: DecryptColumns<6>(t, decrypt, rounds, in, out); return;
        default: DecryptColumns<8>(t, decrypt, rounds, in, out); return;
    }
}

}  // namespace rijndael

namespace {

// Accepts only 16, 24 or 32 bytes, for both keys and blocks.
bool ValidSize(int length) { return length == 16 || length == 24 || length == 32; }

void Xor(std::uint8_t* target, const std::uint8_t* other, int length) {
    for (int i = 0; i < length; ++i) target[i] ^= other[i];
}

}  // namespace

CRijndael::CRijndael() = default;

CRijndael::~CRijndael() = default;

// All three checks run before any member changes. A rejected call therefore leaves the previous
// key, chain and initialised state untouched.
void CRijndael::SetKey(const std::uint8_t* key, const std::uint8_t* chain, int keyLength, int blockSize) {
    if (key == nullptr) throw CipherError("Empty key");
    if (!ValidSize(keyLength)) throw CipherError("Incorrect key length");
    if (!ValidSize(blockSize)) throw CipherError("Incorrect block length");
    keyLength_ = keyLength;
    blockSize_ = blockSize;
    rounds_ = rijndael::RoundsFor(keyLength, blockSize);
    // Zeroing first makes the bytes past blockSize zero, and makes the whole chain zero when
    // `chain` is null.
    std::memset(initialChain_, 0, sizeof initialChain_);
    if (chain != nullptr) std::memcpy(initialChain_, chain, static_cast<std::size_t>(blockSize));
    // The current chain restarts from the initial one on every SetKey.
    std::memcpy(chain_, initialChain_, sizeof chain_);
    // rounds_ must be set before the expansion. The decrypt keys are derived from the fresh
    // encrypt keys, so these two calls must stay in this order.
    rijndael::ExpandEncryptKeys(key, keyLength, blockSize, rounds_, encryptKeys_);
    rijndael::DeriveDecryptKeys(encryptKeys_, blockSize, rounds_, decryptKeys_);
    // Set last, so the block methods refuse to run until both schedules exist.
    initialized_ = true;
}

void CRijndael::EncryptOneBlock(const std::uint8_t* in, std::uint8_t* out) {
    if (!initialized_) throw CipherError("Object not Initialized");
    rijndael::EncryptBlock(encryptKeys_, blockSize_, rounds_, in, out);
}

void CRijndael::DecryptOneBlock(const std::uint8_t* in, std::uint8_t* out) {
    if (!initialized_) throw CipherError("Object not Initialized");
    rijndael::DecryptBlock(decryptKeys_, blockSize_, rounds_, in, out);
}

// A zero length is refused along with partial blocks. chain_ is advanced block by block and stays
// advanced after the call.
void CRijndael::EncryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length, int mode) {
    if (!initialized_) throw CipherError("Object not Initialized");
    const auto block = static_cast<std::size_t>(blockSize_);
    if (length == 0 || length % block != 0) throw CipherError("Data not multiple of Block Size");
    for (std::size_t offset = 0; offset < length; offset += block) {
        const std::uint8_t* source = in + offset;
        std::uint8_t* target = out + offset;
        switch (mode) {
            case CBC:
                // CBC: chain_ becomes plaintext XOR previous ciphertext, and is then replaced by
                // this block's ciphertext. The source is fully read before target is written.
                Xor(chain_, source, blockSize_);
                EncryptOneBlock(chain_, target);
                std::memcpy(chain_, target, block);
                break;
            case CFB: {
                // Sized for the largest block. CFB here feeds back a whole block, so the
                // ciphertext is also the next chain value.
                std::uint8_t stream[32];
                EncryptOneBlock(chain_, stream);
                Xor(stream, source, blockSize_);
                std::memcpy(target, stream, block);
                std::memcpy(chain_, stream, block);
                break;
            }
            default:
                // ECB, or any mode value other than CBC or CFB: each block is enciphered on its
                // own, and chain_ is neither used nor changed.
                EncryptOneBlock(source, target);
                break;
        }
    }
}

void CRijndael::DecryptBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t length, int mode) {
    if (!initialized_) throw CipherError("Object not Initialized");
    const auto block = static_cast<std::size_t>(blockSize_);
    if (length == 0 || length % block != 0) throw CipherError("Data not multiple of Block Size");
    for (std::size_t offset = 0; offset < length; offset += block) {
        // The input block becomes the next chain value; keep it before `out` may overwrite it.
        std::uint8_t cipherBlock[32];
        std::memcpy(cipherBlock, in + offset, block);
        std::uint8_t* target = out + offset;
        switch (mode) {
            case CBC:
                // CBC decryption XORs the previous ciphertext, held in chain_, into the deciphered
                // block.
                DecryptOneBlock(cipherBlock, target);
                Xor(target, chain_, blockSize_);
                std::memcpy(chain_, cipherBlock, block);
                break;
            case CFB: {
                std::uint8_t stream[32];
                // CFB deciphers with the forward cipher too: the keystream is E(chain), and the
                // ciphertext becomes the next chain value.
                EncryptOneBlock(chain_, stream);
                Xor(stream, cipherBlock, blockSize_);
                std::memcpy(target, stream, block);
                std::memcpy(chain_, cipherBlock, block);
                break;
            }
            default:
                // ECB: the copy in cipherBlock makes an in-place call behave the same as a
                // separate output.
                DecryptOneBlock(cipherBlock, target);
                break;
        }
    }
}

}  // namespace cipher
