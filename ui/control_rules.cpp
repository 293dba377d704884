/*
 * The custom-draw reply for one stage of a striped list, and the slot a new column takes; both
 * depend only on their arguments.
 */
#include "ui/control_rules.h"

namespace lw {

StripeDraw StripeForStage(DrawStage stage, int row) {
    StripeDraw draw;
    switch (stage) {
    case DrawStage::PrePaint:
        draw.reply = DrawReply::NotifyItems;
        break;
    case DrawStage::ItemPrePaint:
    case DrawStage::SubItemPrePaint:
        draw.reply = stage == DrawStage::ItemPrePaint ? DrawReply::NotifySubItems : DrawReply::NewFont;
        if (row % 2 == 0) {
            draw.setBackground = true;
            draw.background = kStripeRowBackground;
        }
        break;
    case DrawStage::Other:
        draw.setBackground = true;
        draw.background = PackRgb(255, 255, 255);
        draw.setText = true;
        draw.text = PackRgb(0, 0, 0);
        break;
    }
    return draw;
}

int ColumnInsertIndex(int requested, int count) {
    // The limit is checked before the append rules. E.g. with 3 columns: 100 gives -1, -1 or 7
    // gives 3, and 1 gives 1.
    if (requested >= kMaxColumns) return -1;
    if (requested < 0 || requested > count) return count;
    return requested;
}

}  // namespace lw
