/*
 * Tests the table-driven rules behind the settings and mail pages. They cover the 39 option rows
 * with their string ids, kinds and icon selectors, the text each option code shows, and the editor
 * each row opens. They also check the seconds prompts with their fallbacks, the page bars and
 * columns, and the cells built from accounts and addresses. MailPageRulesTest runs the selection,
 * bar-button and delete rules against a real AccountStore of three accounts, the second holding
 * two addresses. Most functions are free functions of a CheckOptions or store plus a small
 * selection struct, so each is checked alone.
 */
#include "ui/option_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace lw {
namespace {

TEST(OptionRowsTest, TableHas39RowsInOrderThroughTheTenthApplication) {
    auto rows = OptionRows();
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_STREQ(rows[0].text, "メール受信時設定");
    EXPECT_STREQ(rows[6].text, "  受信結果画面表示時間");
    EXPECT_STREQ(rows[11].text, " 通信タイムアウト設定");
    EXPECT_STREQ(rows[18].text, "  スタートアップに登録");
    EXPECT_STREQ(rows[26].text, "  マウス中ダブルクリック操作");
    EXPECT_STREQ(rows[38].text, "  アプリケーション登録 １０");
    EXPECT_EQ(rows[38].stringId, 61231u);

    // Row -> (string id, kind, sub, code, icon selector) for the rows that differ in shape.
    struct Case { int row; unsigned id; int kind, sub, code, icon; };
    // Each entry is row index, string id, kind, sub, code and icon selector. For example row 23 is
    // kind 2 with sub 2 and code 12, and row 38 is kind 3 with sub 9, the tenth application.
    const Case cases[] = {
        {0, 61246, 0, 0, 100, 3}, {1, 61209, 0, 0, 0, 3},   {2, 61245, 0, 0, 27, 3},
        {6, 61258, 4, 0, 34, 3},  {7, 61221, 0, 0, 200, 0}, {9, 61212, 1, 0, 5, 1},
        {10, 61213, 1, 0, 6, 1},  {11, 61251, 4, 0, 28, 1}, {14, 61248, 0, 0, 101, 1},
        {19, 61221, 0, 0, 202, 0}, {21, 61215, 2, 0, 10, 2}, {23, 61217, 2, 2, 12, 2},
        {26, 61220, 2, 5, 15, 2}, {27, 61221, 0, 0, 203, 0}, {28, 61250, 0, 0, 103, 3},
        {29, 61222, 3, 0, 17, 0}, {38, 61231, 3, 9, 26, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const OptionRow& r = rows[c.row];
        EXPECT_EQ(r.stringId, c.id);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.sub, c.sub);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.iconSel, c.icon);
    }
    // Every row of one string id carries the same text (the blank rows share 61221).
    for (const OptionRow& a : rows)
        for (const OptionRow& b : rows)
            if (a.stringId == b.stringId) {
                EXPECT_STREQ(a.text, b.text);
            }
    // The stored WAV flag has no row.
    for (const OptionRow& r : rows) EXPECT_NE(r.stringId, 61210u);
}

// Value text depends only on the options and the code. Headings, blank rows and unnamed
// applications give an empty string.
TEST(OptionRowsTest, ValueTextOfEveryCode) {
    CheckOptions o;
    // Fresh options.
    struct Case { int code; const char* text; };
    const Case fresh[] = {
        {0, " なし"}, {2, " なし"}, {3, " なし"}, {8, " なし"}, {27, " なし"}, {29, " なし"},
        {30, " なし"}, {32, " なし"}, {33, " なし"},
        {5, " 自動チェック あり  15 分毎"}, {6, " パスワード 不要"}, {31, " 削除メール保存 不要"},
        {28, " 120 秒"}, {34, " 60 秒"},
        {10, " 処理なし"}, {11, " 設定画面を開く"}, {12, " メニューを表示"}, {13, " アプリケーションの終了"},
        {14, " 処理なし"}, {15, " 処理なし"},
        {17, ""}, {26, ""}, {100, ""}, {103, ""}, {200, ""}, {203, ""},
    };
    for (const Case& c : fresh) EXPECT_EQ(OptionValueText(o, c.code), c.text) << c.code;

    // Every on/off flag is turned on while CfgTimer is turned off. Code 5 then reads "なし" yet
    // still shows the interval of 7.
    o.CfgBeep = o.CfgMsg = o.CfgErrMsg = o.CfgVerChk = o.CfgScrollLock = o.CfgProtLog = true;
    o.CfgUnconsent = o.CfgShortcutSU = o.CfgCloseMsg = o.CfgSaveCM = o.CfgUsePswd = true;
    o.CfgTimer = false;
    o.CfgTiming = 7;
    o.CfgTimeout = 999;
    o.CfgCloseTime = 30;
    // The fresh texts show defaults of 0, 3, 2, 5, 0, 0 for codes 10 to 15. Here code 10
    // (CfgLMouse1=1) reads "check", code 11 (4) the app list, code 12 (6) recheck, code 13 (7)
    // launch and code 14 (8) results.
    o.CfgLMouse1 = 1, o.CfgLMouse2 = 4, o.CfgRMouse1 = 6, o.CfgRMouse2 = 7, o.CfgMMouse1 = 8;
    // Code 17 shows Apps[0]'s name and code 26 Apps[9]'s. Code 18 (Apps[1], unnamed) stays empty.
    o.MB.Apps[0].K_MB_NAME = "メーラー";
    o.MB.Apps[9].K_MB_NAME = "ten";
    const Case set[] = {
        {0, " あり"}, {2, " あり"}, {3, " あり"}, {8, " あり"}, {27, " あり"}, {29, " あり"},
        {30, " あり"}, {32, " あり"}, {33, " あり"},
        {5, " 自動チェック なし  7 分毎"}, {6, " パスワード 必要"}, {31, " 削除メール保存 必要"},
        {28, " 999 秒"}, {34, " 30 秒"},
        {10, " メールのチェックを実行"}, {11, " 登録メールソフトの一覧を表示"}, {12, " 全メール再チェック"},
        {13, " アプリケーションの起動"}, {14, " 受信結果表示"},
        {17, "メーラー"}, {26, "ten"}, {18, ""},
    };
    for (const Case& c : set) EXPECT_EQ(OptionValueText(o, c.code), c.text) << c.code;

    // An action code without a name leaves the text the row had.
    o.CfgMMouse2 = 9;
    // Codes 9 and -1 have no name, so the third argument, the row's current text, comes back
    // unchanged.
    EXPECT_EQ(OptionValueText(o, 15, " 処理なし"), " 処理なし");
    o.CfgMMouse2 = -1;
    EXPECT_EQ(OptionValueText(o, 15, "old"), "old");
}

TEST(OptionRowsTest, EditorByKindAndNoneForHeadingsAndBlanks) {
    std::set<int> choiceCodes;
    for (const OptionRow& r : OptionRows()) {
        OptionEditor e = EditorFor(r);
        switch (r.kind) {
            case kKindOnOff:
                if (IsHeadingCode(r.code) || IsBlankCode(r.code)) EXPECT_EQ(e, OptionEditor::None) << r.code;
                else EXPECT_EQ(e, OptionEditor::Choice) << r.code;
                if (e == OptionEditor::Choice) choiceCodes.insert(r.code);
                break;
            case kKindCheckText:
                // Among check-text rows only code 5 opens the interval editor. The others open the
                // startup/password editor.
                EXPECT_EQ(e, r.code == 5 ? OptionEditor::Interval : OptionEditor::StartupPassword);
                break;
            case kKindMouse: EXPECT_EQ(e, OptionEditor::MouseOp); break;
            case kKindApp: EXPECT_EQ(e, OptionEditor::AppRegister); break;
            case kKindSeconds: EXPECT_EQ(e, OptionEditor::NumberInput); break;
        }
    }
    // Exactly ten on/off rows are editable; code 31 is among them although it is shown in the
    // check-text style.
    EXPECT_EQ(choiceCodes, (std::set<int>{0, 2, 3, 8, 27, 29, 30, 31, 32, 33}));
    // Each choice row edits the option its value text shows, and no other.
    for (int code : choiceCodes) {
        CheckOptions o;
        *OnOffField(o, code) = true;
        for (int other : choiceCodes)
            EXPECT_EQ(OptionValueText(o, other) != OptionValueText(CheckOptions{}, other), other == code)
                << code << " " << other;
    }
    CheckOptions o;
    // Code 5 is not an on/off code, so there is no bool field to hand out.
    EXPECT_EQ(OnOffField(o, 5), nullptr);
}

// Rows 0, 8 and 20 are headings with selectors 3, 1 and 2. Rows 1, 9 and 21 add 3 to the same
// selectors, giving 6, 4 and 5. Rows 7 and 29 have selector 0 and get position 0.
TEST(OptionRowsTest, RowIconPositions) {
    // Headings take the selector itself, others 0 or 3 + selector.
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[0]), 3);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[8]), 1);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[20]), 2);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[1]), 6);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[9]), 4);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[21]), 5);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[7]), 0);
    EXPECT_EQ(OptionRowIconPosition(OptionRows()[29]), 0);
    EXPECT_EQ(kRowIconIds[OptionRowIconPosition(OptionRows()[0])], 143u);
}

TEST(OptionRowsTest, SecondsRowsUseTheirPromptAndFallback) {
    CheckOptions o;
    ASSERT_NE(SecondsPromptFor(28), nullptr);
    ASSERT_NE(SecondsPromptFor(34), nullptr);
    EXPECT_EQ(SecondsPromptFor(5), nullptr);
    EXPECT_EQ(SecondsField(o, 28), &o.CfgTimeout);
    EXPECT_EQ(SecondsField(o, 34), &o.CfgCloseTime);
    struct Case { int code; int number; int stored; };
    // For code 28, 29 and 1000 fall back to 120 while 30 is kept, so its valid range starts at 30
    // and ends below 1000. For code 34, 29 falls back to 60 and 999 is kept.
    const Case cases[] = {{28, 29, 120}, {28, 1000, 120}, {28, 30, 30}, {34, 29, 60}, {34, 999, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(SecondsOrFallback(c.number, *SecondsPromptFor(c.code)), c.stored) << c.code << " " << c.number;
    EXPECT_STREQ(SecondsPromptFor(28)->caption, "タイムアウト時間(秒)");
    EXPECT_STREQ(SecondsPromptFor(34)->caption, "受信結果表示時間(秒)");
}

TEST(OptionRowsTest, CaptionsColoursButtonsAndColumnsOfBothPages) {
    // Only the two page string ids map to a page; any other id gives -1.
    EXPECT_EQ(PageModeOf(61204), kMailPage);
    EXPECT_EQ(PageModeOf(61205), kAppPage);
    EXPECT_EQ(PageModeOf(32777), -1);

    EXPECT_STREQ(PageBar(kMailPage, 0).caption, " メールアカウント設定 [３０件まで登録可能]");
    EXPECT_STREQ(PageBar(kMailPage, 1).caption, " チェック対象アドレス設定 [サーバー毎に５０件まで登録可能]");
    EXPECT_STREQ(PageBar(kAppPage, 0).caption, " アプリケーション設定");
    EXPECT_STREQ(PageBar(kAppPage, 1).caption, " アプリケーションログ");
    for (int bar : {0, 1}) {
        EXPECT_EQ(PageBar(kMailPage, bar).colour, 0xAAAAD2u);  // RGB(210, 170, 170)
        EXPECT_EQ(PageBar(kAppPage, bar).colour, 0xD2AAAAu);   // RGB(170, 170, 210)
        EXPECT_STREQ(PageBar(kMailPage, bar).buttons[0], "追 加");
        EXPECT_STREQ(PageBar(kMailPage, bar).buttons[1], "更 新");
        EXPECT_STREQ(PageBar(kMailPage, bar).buttons[2], "削 除");
    }
    EXPECT_STREQ(PageBar(kAppPage, 0).buttons[0], "初 期");
    // "-----" marks a bar slot with no function, matching the None actions for those buttons
    // below.
    EXPECT_STREQ(PageBar(kAppPage, 0).buttons[1], "-----");
    EXPECT_STREQ(PageBar(kAppPage, 0).buttons[2], "ロ グ");
    EXPECT_STREQ(PageBar(kAppPage, 1).buttons[0], "消 去");
    EXPECT_STREQ(PageBar(kAppPage, 1).buttons[2], "-----");

    ASSERT_EQ(AccountColumns().size(), 7u);
    EXPECT_EQ(AccountColumns()[3].align, ColumnAlign::Centre);
    EXPECT_EQ(AccountColumns()[6].align, ColumnAlign::Right);
    EXPECT_EQ(AccountColumns()[6].width, 50);
    ASSERT_EQ(AddressColumns().size(), 3u);
    EXPECT_STREQ(AddressColumns()[1].title, "チェック対象メールアドレス");
    ASSERT_EQ(OptionColumns().size(), 2u);
    EXPECT_EQ(OptionColumns()[0].width, 300);
    ASSERT_EQ(LogColumns().size(), 1u);
    EXPECT_EQ(LogColumns()[0].width, 500);
}

TEST(OptionRowsTest, AccountAndAddressCells) {
    // NewFromList starts with SvrAll true, shown as "指 定", and the wave flag off, shown as " なし".
    // The port becomes a plain decimal string.
    ServerAccount a = ServerAccount::NewFromList();
    a.SvrName = "仕事";
    a.SvrAddr = "pop.example.jp";
    a.SvrUser = "taro";
    a.SvrWave = "C:\\ding.wav";
    a.SvrPort = 995;
    EXPECT_EQ(AccountCells(a),
              (std::vector<std::string>{"仕事", "pop.example.jp", "taro", "指 定", " なし", "C:\\ding.wav", "995"}));
    a.SvrAll = false;
    a.SvrWaveUse = true;
    EXPECT_EQ(AccountCells(a)[3], "全 件");
    EXPECT_EQ(AccountCells(a)[4], " あり");

    TargetAddress t;
    t.MailName = "上司";
    t.MailAddr = "boss@example.jp";
    // The third address cell stays empty for an address built with only a name and an address.
    EXPECT_EQ(AddressCells(t), (std::vector<std::string>{"上司", "boss@example.jp", ""}));
}

TEST(OptionRowsTest, LogRowsNewestFirstAndEmptyWhileTheLogIsOff) {
    std::vector<std::string> log{"first", "second", "third"};
    // The log is shown newest first; with the log off no rows are produced even though entries
    // exist.
    EXPECT_EQ(LogRows(log, true), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(LogRows(log, false).empty());
}

// The mail page's rules run against a real store.
class MailPageRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            ServerAccount a = ServerAccount::NewFromList();
            a.SvrName = "acct" + std::to_string(i);
            // AddAccount returns 0 on success here; after the loop SvrCount is 3.
            ASSERT_EQ(store->AddAccount(a), 0);
        }
        TargetAddress t = TargetAddress::NewFromList();
        // Only account 1 gets addresses, so its MailCount is 2 and the other accounts have none.
        store->Accounts[1].AddAddress(t);
        store->Accounts[1].AddAddress(t);
    }
    std::unique_ptr<AccountStore> store = std::make_unique<AccountStore>();
    PageSelection sel;
};

TEST_F(MailPageRulesTest, SelectingRowsStoresTheirCheckBoxes) {
    // The check box state passed with the row is stored into that account's SvrUse. Other accounts
    // keep the true they got from NewFromList.
    EXPECT_TRUE(SelectAccountRow(*store, sel, 1, false));
    EXPECT_EQ(sel.account, 1);
    EXPECT_FALSE(store->Accounts[1].SvrUse);
    EXPECT_TRUE(store->Accounts[0].SvrUse);

    SelectAddressRow(*store, sel, 1, false);
    EXPECT_EQ(sel.address, 1);
    EXPECT_FALSE(store->Accounts[1].Addresses[1].MailUse);
    EXPECT_TRUE(store->Accounts[1].Addresses[0].MailUse);

    // A new account row drops the address selection.
    SelectAccountRow(*store, sel, 2, true);
    EXPECT_EQ(sel.address, -1);
    // A click below the rows selects nothing and touches no slot.
    SelectAccountRow(*store, sel, -1, false);
    EXPECT_EQ(sel.account, -1);
    EXPECT_EQ(SelectedAccount(*store, sel), nullptr);
    // Without a selected account an address click cannot land, so sel.address stays -1.
    SelectAddressRow(*store, sel, 0, false);
    EXPECT_EQ(sel.address, -1);
    SelectAccountRow(*store, sel, 5, true);  // past SvrCount
    // Row 5 is past SvrCount 3, so the check box value true is not written into slot 5.
    EXPECT_FALSE(store->Accounts[5].SvrUse);
}

TEST_F(MailPageRulesTest, BarButtonsNeedTheirSelectionAndStopAtTheLimits) {
    using A = BarAction;
    // With no selection only "add account" acts; change, delete and add address need an account.
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 0, *store, sel), A::AddAccount);
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 1, *store, sel), A::None);
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 2, *store, sel), A::None);
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 0, *store, sel), A::None);

    sel.account = 1;
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 1, *store, sel), A::ChangeAccount);
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 2, *store, sel), A::DeleteAccount);
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 0, *store, sel), A::AddAddress);
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 1, *store, sel), A::None);
    sel.address = 1;
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 1, *store, sel), A::ChangeAddress);
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 2, *store, sel), A::DeleteAddress);
    sel.address = 2;  // past MailCount
    // Address index 2 is past account 1's MailCount of 2, and account 3 is past SvrCount, so those
    // buttons do nothing.
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 2, *store, sel), A::None);
    sel.account = 3;  // past SvrCount
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 2, *store, sel), A::None);
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 0, *store, sel), A::None);

    sel.account = 1;
    while (store->Accounts[1].MailCount < kMaxAddresses) store->Accounts[1].AddAddress(TargetAddress{});
    // At kMaxAddresses the add button reports the limit instead of adding; the same happens for
    // accounts at kMaxAccounts.
    EXPECT_EQ(BarCommandAction(kMailPage, 1, 0, *store, sel), A::AddressLimit);
    while (store->SvrCount < kMaxAccounts) store->AddAccount(ServerAccount{});
    EXPECT_EQ(BarCommandAction(kMailPage, 0, 0, *store, sel), A::AccountLimit);

    // The app page buttons ignore the selection: reset, toggle log and clear log, with the "-----"
    // slots doing nothing.
    EXPECT_EQ(BarCommandAction(kAppPage, 0, 0, *store, sel), A::ResetOptions);
    EXPECT_EQ(BarCommandAction(kAppPage, 0, 1, *store, sel), A::None);
    EXPECT_EQ(BarCommandAction(kAppPage, 0, 2, *store, sel), A::ToggleLog);
    EXPECT_EQ(BarCommandAction(kAppPage, 1, 0, *store, sel), A::ClearLog);
    EXPECT_EQ(BarCommandAction(kAppPage, 1, 1, *store, sel), A::None);
    EXPECT_EQ(BarCommandAction(kAppPage, 1, 2, *store, sel), A::None);
}

TEST_F(MailPageRulesTest, OpeningARowChangesItOnlyWhenItIsInUse) {
    // Opening row 2 of list 0 (below SvrCount 3) changes it. Row 3 or a miss (-1) does nothing.
    EXPECT_EQ(OpenRowAction(0, *store, sel, 2), BarAction::ChangeAccount);
    EXPECT_EQ(OpenRowAction(0, *store, sel, 3), BarAction::None);
    EXPECT_EQ(OpenRowAction(0, *store, sel, -1), BarAction::None);
    EXPECT_EQ(OpenRowAction(1, *store, sel, 0), BarAction::None) << "no account selected";
    sel.account = 1;
    EXPECT_EQ(OpenRowAction(1, *store, sel, 1), BarAction::ChangeAddress);
    EXPECT_EQ(OpenRowAction(1, *store, sel, 2), BarAction::None);
}

TEST_F(MailPageRulesTest, NewAccountEntry) {
    SettingEntry account = NewAccountEntry();
    // A new account entry starts on port 110, in use, with SvrAll on and no sound or APOP.
    EXPECT_EQ(account.SvrPort, 110);
    EXPECT_TRUE(account.SvrUse);
    EXPECT_TRUE(account.SvrAll);
    EXPECT_FALSE(account.SvrWaveUse);
    EXPECT_FALSE(account.SvrApop);
    EXPECT_TRUE(account.SvrName.empty());
}

TEST_F(MailPageRulesTest, DeletesMoveApplicationsAndCountersAndClearTheSelection) {
    CheckOptions o;
    o.MB.Apps[0].K_MB_SERVER = 0;
    o.MB.Apps[1].K_MB_SERVER = 1;
    o.MB.Apps[2].K_MB_SERVER = 2;
    o.MB.Apps[3].K_MB_SERVER = -1;
    // Applications bound to the deleted account 1 become unbound (-1). Those bound to later
    // accounts move down one (2 to 1), and earlier or unbound ones stay.
    FollowDeletedAccount(o, 1);
    EXPECT_EQ(o.MB.Apps[0].K_MB_SERVER, 0);
    EXPECT_EQ(o.MB.Apps[1].K_MB_SERVER, -1);
    EXPECT_EQ(o.MB.Apps[2].K_MB_SERVER, 1);
    EXPECT_EQ(o.MB.Apps[3].K_MB_SERVER, -1);

    store->NewCount[1] = 4;
    store->NewCount[2] = 7;
    store->NewCount[29] = 9;
    store->AddrNewCount[2][0] = 5;
    // Counters above the deleted account 1 move down one slot, including the per-address rows. The
    // last account slot, 29, is then zeroed, so it cannot hold a stale count.
    ShiftCountersAfterAccountDelete(*store, 1);
    EXPECT_EQ(store->NewCount[1], 7);
    EXPECT_EQ(store->AddrNewCount[1][0], 5);
    EXPECT_EQ(store->AddrNewCount[2][0], 0);
    EXPECT_EQ(store->NewCount[28], 9);
    EXPECT_EQ(store->NewCount[29], 0);

    store->AddrNewCount[0][0] = 1, store->AddrNewCount[0][1] = 2, store->AddrNewCount[0][49] = 3;
    // Within account 0, address counters after index 0 shift down and slot 49, the last address
    // slot, is cleared.
    ShiftCountersAfterAddressDelete(*store, 0, 0);
    EXPECT_EQ(store->AddrNewCount[0][0], 2);
    EXPECT_EQ(store->AddrNewCount[0][48], 3);
    EXPECT_EQ(store->AddrNewCount[0][49], 0);

    sel = {1, 1};
    // Deleting an address keeps the account selected; deleting an account clears both indexes.
    ClearAfterAddressDelete(sel);
    EXPECT_EQ(sel.account, 1);
    EXPECT_EQ(sel.address, -1);
    ClearAfterAccountDelete(sel);
    EXPECT_EQ(sel.account, -1);
}

}  // namespace
}  // namespace lw
