// MD5 message digest (RFC 1321) and the APOP login digest (RFC 1939) built on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// Incremental MD5: feed bytes with Update in pieces of any size, then take Finish once.
class Md5 {
public:
    Md5();
    void Update(std::string_view bytes);
    std::array<std::uint8_t, 16> Finish();

private:
    void Compress(const std::uint8_t* block);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;  // bytes fed so far
    std::uint8_t pending_[64] = {};
    std::size_t pendingSize_ = 0;
};

// The digest of `text`'s bytes as 32 lowercase hexadecimal digits.
std::string MD5HexDigest(std::string_view text);

// The digest the APOP command sends: MD5 over the greeting's timestamp followed by the
// password without its trailing blanks. The timestamp runs from the greeting's first "<"
// to its end less the last two characters (the line's CR LF), so words after ">" are
// part of it. Nothing when the greeting has no "<" (the server does not offer APOP).
std::optional<std::string> ApopDigest(std::string_view greeting, std::string_view password);

}  // namespace lw
