/*
 * The same stripe and column rules, but the caller chooses the striped parity, the stripe colour
 * and whether rowless stages are reset. StripeForStage fixes these to even rows,
 * kStripeRowBackground and a black-on-white reset.
 */
#include "ui/dialog_control_rules.h"

namespace lw {

StripeDraw StripedRowDraw(DrawStage stage, int row, int stripedParity, std::uint32_t stripe, bool resetOtherStages) {
    StripeDraw draw;
    switch (stage) {
    case DrawStage::PrePaint:
        draw.reply = DrawReply::NotifyItems;
        break;
    case DrawStage::ItemPrePaint:
    case DrawStage::SubItemPrePaint:
        draw.reply = stage == DrawStage::ItemPrePaint ? DrawReply::NotifySubItems : DrawReply::NewFont;
        // A negative row leaves remainder -1, which matches neither parity, so it is never
        // striped.
        if (row % 2 == stripedParity) {
            draw.setBackground = true;
            draw.background = stripe;
        }
        break;
    case DrawStage::Other:
        if (resetOtherStages) {
            draw.setBackground = true;
            draw.background = PackRgb(255, 255, 255);
            draw.setText = true;
            draw.text = PackRgb(0, 0, 0);
        }
        break;
    }
    return draw;
}

StripeDraw StripeForStage(DrawStage stage, int row) { return StripedRowDraw(stage, row, 0, kStripeRowBackground, true); }

int ColumnInsertIndex(int requested, int count) {
    if (requested >= kMaxColumns) return -1;
    if (requested < 0 || requested > count) return count;
    return requested;
}

}  // namespace lw
