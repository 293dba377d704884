// Decisions of the program's own controls: prompt colours, list row stripes, column slots.
#pragma once

#include <cstdint>

namespace lw {

// Colours in the COLORREF layout 0x00BBGGRR.
constexpr std::uint32_t PackRgb(unsigned r, unsigned g, unsigned b) {
    return r | (g << 8) | (b << 16);
}

// Background of the prompt dialogs (the password and number prompts).
inline constexpr std::uint32_t kPromptBackground = PackRgb(170, 170, 210);
// Even rows (0, 2, 4, ...) of a dialog's striped list.
inline constexpr std::uint32_t kStripeRowBackground = PackRgb(250, 230, 230);

enum class DrawStage { PrePaint, ItemPrePaint, SubItemPrePaint, Other };

// What a custom-draw reply asks of the list.
enum class DrawReply { Default, NotifyItems, NotifySubItems, NewFont };

struct StripeDraw {
    DrawReply reply = DrawReply::Default;
    bool setBackground = false;  // else the row keeps the list's own colours
    std::uint32_t background = 0;
    bool setText = false;
    std::uint32_t text = 0;
};

// The custom-draw reply of a striped list: rows whose index has the parity `stripedParity`
// (0 even, 1 odd) get the background `stripe`; with `resetOtherStages` every other stage is drawn
// black on white.
StripeDraw StripedRowDraw(DrawStage stage, int row, int stripedParity, std::uint32_t stripe, bool resetOtherStages);
// The reply to one custom-draw notification for `row` of a dialog's striped list (ignored at the
// stages without rows).
StripeDraw StripeForStage(DrawStage stage, int row);

inline constexpr int kMaxColumns = 100;
// Where a column asked for at `requested` goes in a list of `count` columns: -1 refused (100
// or more), any negative index appends, an index past the end appends.
int ColumnInsertIndex(int requested, int count);

}  // namespace lw
