/*
 * Checks two settings notices. SharedSeenFileRows groups accounts that would share one seen file.
 * SaveFailureNotice hands out the message about unsaved files at most once per session.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/settings_notices.h"

namespace lw {
namespace {

TEST(SettingsNotices, OneRowPerGroupOfAccountsSharingASeenFile) {
    auto store = std::make_unique<AccountStore>();
    // Home and HOME differ only in letter case, and they form the one group. 会社 and solo each
    // stand alone. The third field lists the group's 1-based positions with their addresses.
    const char* const accounts[][2] = {{"Home", "pop.a.jp"}, {"会社", "pop.b.jp"}, {"HOME", "pop.c.jp"}, {"solo", "x"}};
    for (const auto& a : accounts) {
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = a[0];
        account.SvrAddr = a[1];
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    const std::vector<NoticeRow> rows = SharedSeenFileRows(*store);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, "Home");
    EXPECT_EQ(rows[0].second, kSharedNameText);
    EXPECT_EQ(rows[0].third, "1番目(pop.a.jp)、3番目(pop.c.jp)");

    // Once the name differs by more than case, no account shares a file, so no row is left.
    store->Accounts[2].SvrName = "Home2";
    EXPECT_TRUE(SharedSeenFileRows(*store).empty());
}

TEST(SettingsNotices, AFailedSaveIsToldOncePerSession) {
    SaveFailureNotice notice;
    // An empty list yields nothing and does not use up the one notice, since the next call with
    // files still gets the message.
    EXPECT_FALSE(notice.Take({}).has_value());
    const std::optional<std::string> first = notice.Take({"Config.ini", "home.dat"});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, SaveFailedMessage({"Config.ini", "home.dat"}));
    EXPECT_NE(first->find("\nConfig.ini\nhome.dat"), std::string::npos);
    EXPECT_FALSE(notice.Take({"ServerInfo.ini"}).has_value());
    EXPECT_TRUE(notice.Told());
}

}  // namespace
}  // namespace lw
