/*
 * Checks the two helpers behind the list controls by walking a table of cases through each:
 * StripeForStage picks the draw reply and colours for a stage and row, and ColumnInsertIndex turns
 * a requested column position into an insert index.
 */
#include <gtest/gtest.h>

#include "ui/dialog_control_rules.h"

namespace lw {
namespace {

TEST(ListStripes, EvenRowsPinkOddRowsUntouchedOtherStagesBlackOnWhite) {
    struct Case {
        DrawStage stage;
        int row;
        DrawReply reply;
        bool setBackground;
        std::uint32_t background;
        bool setText;
    };
    const std::uint32_t pink = PackRgb(250, 230, 230);
    const Case cases[] = {
        {DrawStage::PrePaint, 0, DrawReply::NotifyItems, false, 0, false},
        {DrawStage::ItemPrePaint, 0, DrawReply::NotifySubItems, true, pink, false},
        {DrawStage::ItemPrePaint, 1, DrawReply::NotifySubItems, false, 0, false},
        {DrawStage::ItemPrePaint, 4, DrawReply::NotifySubItems, true, pink, false},
        {DrawStage::SubItemPrePaint, 2, DrawReply::NewFont, true, pink, false},
        {DrawStage::SubItemPrePaint, 3, DrawReply::NewFont, false, 0, false},
        {DrawStage::Other, 0, DrawReply::Default, true, PackRgb(255, 255, 255), true},
    };
    for (const Case& c : cases) {
        StripeDraw d = StripeForStage(c.stage, c.row);
        // Labels a failing case as stage value times 100 plus row, so stage value 2 with row 3
        // reads 203.
        SCOPED_TRACE(static_cast<int>(c.stage) * 100 + c.row);
        EXPECT_EQ(d.reply, c.reply);
        EXPECT_EQ(d.setBackground, c.setBackground);
        if (c.setBackground) {
            EXPECT_EQ(d.background, c.background);
        }
        EXPECT_EQ(d.setText, c.setText);
        if (c.setText) {
            EXPECT_EQ(d.text, 0u);
        }
    }
    // Red sits in the lowest byte: 250, 230, 230 packs to 0x00E6E6FA.
    EXPECT_EQ(PackRgb(250, 230, 230), 0x00E6E6FAu);
}

TEST(ListColumns, InsertIndex) {
    struct Case {
        int requested, count, index;
    };
    // A negative position or one past the count appends at the end, but 100 and above gives -1
    // whatever the count, so 99 of 0 gives 0 while 100 of 0 gives -1.
    const Case cases[] = {{0, 0, 0}, {1, 3, 1}, {3, 3, 3}, {7, 3, 3}, {-1, 3, 3}, {-5, 2, 2}, {99, 0, 0}, {100, 0, -1}, {250, 5, -1}};
    for (const Case& c : cases) EXPECT_EQ(ColumnInsertIndex(c.requested, c.count), c.index) << c.requested << " of " << c.count;
}

}  // namespace
}  // namespace lw
