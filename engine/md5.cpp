/*
 * Computes MD5 digests in pieces and the APOP login digest built on them. Update gathers bytes
 * into 64-byte blocks and hands each full block to Compress, which mixes it into the four state
 * words. Finish pads the message through Update and then reads the state out least significant
 * byte first. MD5HexDigest hashes one string and writes the digest as hex. ApopDigest hashes the
 * greeting's timestamp followed by the trimmed password. Finish must come after the last Update,
 * because its padding also goes through Update.
 */
#include "engine/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lw {
namespace {

// The sine-derived additive constants of RFC 1321 (floor(|sin(i + 1)| * 2^32)).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Reads four bytes as one word, least significant byte first, which is how MD5 takes its message
// words.
std::uint32_t LoadLittleEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Compress(const std::uint8_t* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);

    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // In each of the 64 steps, one message word is picked by k, and the four words move along one
    // place while a new b is made. Step 17, for example, is in round 1 and uses word (5*17+1)%16 =
    // 6.
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int k;
        switch (round) {
            case 0: f = (b & c) | (~b & d); k = i; break;
            case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        const std::uint32_t sum = a + f + x[k] + kSine[i];
        a = d;
        d = c;
        c = b;
        b = b + std::rotl(sum, kShift[round][i % 4]);
    }
    // Adds the block's result onto the state it started from, so that every block builds on the
    // ones before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size();
    length_ += n;
    // A partly filled pending block is filled first. If the input cannot complete it, the bytes
    // stay pending and no block is compressed.
    if (pendingSize_ > 0) {
        const std::size_t take = std::min(n, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        n -= take;
        if (pendingSize_ < sizeof pending_) return;
        Compress(pending_);
        pendingSize_ = 0;
    }
    for (; n >= 64; p += 64, n -= 64) Compress(p);
    if (n > 0) std::memcpy(pending_, p, n);
    pendingSize_ = n;
}

std::array<std::uint8_t, 16> Md5::Finish() {
    // The length is taken before the padding's own Update adds to length_.
    const std::uint64_t bitLength = length_ * 8;
    // A one bit, zeros up to 56 bytes mod 64, then the message length in bits.
    std::uint8_t padding[72] = {0x80};
    // With 10 bytes pending, 46 padding bytes reach 56, and the 8 length bytes complete one block.
    // With 60 pending, 60 padding bytes reach 120, which makes two blocks. The most, 56 pending,
    // needs 64 + 8 = 72 bytes.
    const std::size_t padSize = pendingSize_ < 56 ? 56 - pendingSize_ : 120 - pendingSize_;
    for (int i = 0; i < 8; ++i) padding[padSize + i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    Update(std::string_view(reinterpret_cast<const char*>(padding), padSize + 8));

    std::array<std::uint8_t, 16> digest;
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    return digest;
}

std::string MD5HexDigest(std::string_view text) {
    Md5 md5;
    md5.Update(text);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (std::uint8_t byte : md5.Finish()) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

std::optional<std::string> ApopDigest(std::string_view greeting, std::string_view password) {
    const std::size_t lt = greeting.find('<');
    if (lt == std::string_view::npos) return std::nullopt;
    // A "<" among the last two characters leaves an empty timestamp, never a negative length.
    const std::size_t end = greeting.size() >= 2 ? greeting.size() - 2 : 0;
    const std::string_view timestamp = greeting.substr(lt, end > lt ? end - lt : 0);
    // Only trailing spaces are dropped; a password of nothing but spaces becomes empty.
    const std::size_t kept = password.find_last_not_of(' ');
    const std::string_view trimmed = password.substr(0, kept == std::string_view::npos ? 0 : kept + 1);

    std::string input;
    input.reserve(timestamp.size() + trimmed.size());
    input.append(timestamp).append(trimmed);
    return MD5HexDigest(input);
}

}  // namespace lw
