/*
 * Checks the MD5 helpers against known digests. MD5HexDigest is run on whole strings, on inputs
 * whose lengths sit around the block and padding edges, and on a million-byte input. The streaming
 * Md5 object is fed the same bytes in pieces of many sizes, and its Finish bytes, written as
 * lowercase hex, must equal one digest of the whole. ApopDigest takes a server greeting and a
 * password and gives a hex digest only when the greeting holds a bracketed timestamp.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/md5.h"

namespace lw {
namespace {

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The input is streamed in quotes after a failure, so the empty input still shows as a
    // distinct case.
    for (const auto& c : cases) EXPECT_EQ(MD5HexDigest(c.input), c.digest) << '"' << c.input << '"';
}

// Lengths around the 56-byte point where the length field no longer fits the last block.
TEST(Md5, PaddingBoundaries) {
    struct Case {
        std::size_t length;
        const char* digest;
    };
    const Case cases[] = {
        {55, "04364420e25c512fd958a70738aa8f72"},  {56, "668a72d5ba17f08e62dabcafad6db14b"},
        {63, "7dc2ca208106a2f703567bdff99d8981"},  {64, "c1bb4f81d892b2d57947682aeb252456"},
        {65, "1bc932052302d074bdec39795fe00cf6"},  {127, "a0b28c1da68705c2ff883fe279b72753"},
        {128, "d69cb61a6ee87200676eb0d4b90edbcb"},
    };
    // Only the length varies, since every input is a run of 'x'. 55 bytes plus one padding byte
    // and eight length bytes fill exactly 64, while 56 needs a second block.
    for (const auto& c : cases) EXPECT_EQ(MD5HexDigest(std::string(c.length, 'x')), c.digest) << c.length;
}

TEST(Md5, MillionBytes) {
    // 1,000,000 bytes are exactly 15,625 full blocks, so all of the padding falls into a block of
    // its own after many rounds of carried state.
    EXPECT_EQ(MD5HexDigest(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    std::string all;
    // 1024 bytes holding every byte value four times, so NUL and high bytes pass through the
    // string_view pieces.
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);

    // 63, 64 and 65 end pieces just before, on and after a block edge; 1024 feeds everything in
    // one Update.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u, 1024u}) {
        Md5 md5;
        // substr clamps at the end, so the last piece may be shorter: with pieces of 3, 1024 = 341
        // × 3 + 1 leaves a final call of one byte.
        for (std::size_t at = 0; at < all.size(); at += piece) md5.Update(std::string_view(all).substr(at, piece));
        std::string hex;
        for (std::uint8_t byte : md5.Finish()) {
            char two[3];
            // Three bytes hold two hex digits and the terminator.
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        EXPECT_EQ(hex, "b2ea9f7fcea831a4a63b213f41a8855b") << "pieces of " << piece;
    }
}

// The cases name no password: a failure prints the digests only.
TEST(Apop, DigestOfTimestampAndPassword) {
    struct Case {
        const char* name;
        std::string greeting;
        std::string password;
        const char* digest;
    };
    const std::string rfcGreeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";
    const Case cases[] = {
        {"worked example of RFC 1939", rfcGreeting, "tanstaaf", "c4c9334bac560ecc979e58001b3e22fb"},
        {"trailing blanks of the password are dropped", rfcGreeting, "tanstaaf   ",
         "c4c9334bac560ecc979e58001b3e22fb"},
        {"leading blanks are kept", rfcGreeting, " tanstaaf", "90c3fb4ec8615fe7541fdbcd510cf786"},
        {"words after the closing bracket belong to the timestamp",
         "+OK <1896.697170952@dbc.mtview.ca.us> POP3 server ready\r\n", "tanstaaf",
         "ce2e0ba87298399931892c5ac403bfec"},
        {"base64 characters inside the brackets",
         "+OK ready. <b50.3.6b1d6e55.WvUeObYlDQKZYdA2eImGWQ==@vm>\r\n", "secret", "1cd250b7c702b6a2d15561178ec7a0d4"},
        {"long timestamp and password digested whole", "+OK <" + std::string(9998, '7') + ">\r\n",
         std::string(50, 'p'), "a1203cbcd6a29dd82ef1bff142825030"},
        {"bracket at the very end leaves only the bracket", "+OK <\r\n", "tanstaaf", "abcb3e6d61611c5a77d4cb7922ee03ff"},
        {"bracket among the last two characters leaves no timestamp", "+OK x<", "tanstaaf",
         "b3aa0ba4e1f957e5f3ef356cfc147008"},
    };
    for (const auto& c : cases) {
        // ASSERT_TRUE leaves the test at the first case without a value, so the dereference below
        // is reached only when a digest exists.
        const auto digest = ApopDigest(c.greeting, c.password);
        ASSERT_TRUE(digest.has_value()) << c.name;
        EXPECT_EQ(*digest, c.digest) << c.name;
    }
}

TEST(Apop, NoDigestWithoutTimestamp) {
    // A greeting with no angle bracket at all gives no value, and neither does an empty greeting.
    EXPECT_FALSE(ApopDigest("+OK POP3 server ready\r\n", "tanstaaf").has_value());
    EXPECT_FALSE(ApopDigest("", "tanstaaf").has_value());
}

}  // namespace
}  // namespace lw
