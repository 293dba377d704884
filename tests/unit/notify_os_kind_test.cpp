/*
 * Checks two small rules. OsKindFromVersion turns a platform id and a major and minor version into
 * a kind number, with 0 outside its table. PasswordAccepted takes the stored password, the typed
 * text and a cancel flag.
 */
#include <gtest/gtest.h>

#include "notify/os_kind.h"
#include "ui/password_rule.h"

namespace lw {
namespace {

TEST(OsKind, FromPlatformAndVersion) {
    struct Case {
        int platform, major, minor, kind;
    };
    // Three platform-1 versions share one kind, and each of the three platform-2 versions listed
    // gets its own. Every other triple here, including other platform ids and later versions,
    // gives 0.
    const Case cases[] = {
        {1, 4, 0, 1},  {1, 4, 10, 1}, {1, 4, 90, 1}, {1, 4, 2, 0},  // 95, 98, Me, unknown
        {2, 4, 0, 20}, {2, 5, 0, 21}, {2, 5, 1, 22}, {2, 5, 2, 0},  // NT 4, 2000, XP, 2003
        {2, 6, 2, 0},  {2, 10, 0, 0}, {0, 3, 1, 0},  {3, 5, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(OsKindFromVersion(c.platform, c.major, c.minor), c.kind) << c.platform << " " << c.major << "." << c.minor;
}

// The match is exact and case-sensitive, and cancelling refuses a set password.
TEST(PasswordRule, AcceptsExactlyThePassword) {
    EXPECT_TRUE(PasswordAccepted("open", "open", false));
    EXPECT_FALSE(PasswordAccepted("open", "opened", false));  // a longer text is not the password
    EXPECT_FALSE(PasswordAccepted("open", "ope", false));
    EXPECT_FALSE(PasswordAccepted("open", "OPEN", false));
    EXPECT_FALSE(PasswordAccepted("open", "open", true));  // cancelled
    // An empty stored password accepts any text, even after a cancel.
    EXPECT_TRUE(PasswordAccepted("", "anything", false));
    EXPECT_TRUE(PasswordAccepted("", "", true));
}

}  // namespace
}  // namespace lw
