// The result window's decisions: where it starts, how it slides in and out, when it closes by
// itself, what the buttons and keys do, and which texts its list shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/check_engine.h"

namespace lw {

// Window and control background, in the COLORREF layout 0x00BBGGRR.
inline constexpr std::uint32_t kResultBackground = 225u | (215u << 8) | (175u << 16);

inline constexpr std::string_view kResultColumnHeadings[3] = {"内 容", "件 名", "差出人"};
// The list's display buffer holds 512 bytes with the NUL.
inline constexpr std::size_t kResultCellMaxBytes = 511;

inline constexpr int kSlideInStep = 20;
inline constexpr int kSlideOutStep = 10;
inline constexpr int kSlideMargin = 10;

// Dialog 160 in dialog units: its client area and its controls. The window lays them out itself
// so that at every DPI it is its 96-DPI layout grown by DPI/96 exactly.
struct DialogUnitRect {
    int x, y, width, height;
};
inline constexpr DialogUnitRect kResultClientUnits{0, 0, 314, 139};
inline constexpr DialogUnitRect kResultLabelUnits{5, 2, 170, 8};
inline constexpr DialogUnitRect kResultListUnits{1, 14, 311, 123};
inline constexpr DialogUnitRect kResultCloseUnits{303, 2, 9, 10};
inline constexpr DialogUnitRect kResultClearUnits{251, 2, 50, 10};

struct PixelRect {
    int x, y, width, height;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// A rectangle in dialog units in pixels: converted with the base units the dialog's font has at
// 96 DPI (`baseX96` = its average character width, `baseY96` = its height), then grown to `dpi`.
PixelRect DialogUnitsToPixels(DialogUnitRect units, int baseX96, int baseY96, int dpi);

// Screen rectangle of the area the window slides over (the primary work area).
struct SlideArea {
    int left, top, right, bottom;
};

// What the buttons and keys ask for.
enum class CloseRequest {
    Dismiss,  // "×" or Enter
    Clear,    // "クリア": the rows go for good and closing acknowledges the notice
    Escape,   // Esc: the acknowledgement stays as it is
};

// What the view does after a tick of the slide timer.
enum class SlideAction { Move, Close };

class ResultSlide {
public:
    // The steps and the margin are those of 96 DPI, scaled to `dpi`.
    ResultSlide(SlideArea area, int width, int height, bool autoClose, int closeSeconds, int dpi = 96);

    int X() const { return x_; }
    int Y() const { return y_; }
    bool SlidingOut() const { return slidingOut_; }
    bool AckOnClose() const { return ackOnClose_; }
    // Which timers the view keeps running.
    bool SlideTimerOn() const { return slideTimer_; }
    bool AutoCloseTimerOn() const { return autoCloseTimer_; }

    // One slide-timer tick. Move: place the window at X(), Y(). Close: the window has sunk
    // below the area and closes.
    SlideAction OnSlideTick();
    // One tick of the automatic-close timer; after CloseSeconds of them the window slides out.
    void OnAutoCloseTick();
    // A button or key. While sliding in this only lets the slide go on: the window still
    // arrives and stays. True when the view must empty the rows and the list.
    bool OnCloseRequest(CloseRequest request);

private:
    SlideArea area_;
    int height_;
    int inStep_, outStep_;
    int x_, y_;
    bool autoClose_;
    int closeSeconds_;
    int secondsShown_ = 0;
    bool slidingOut_ = false;
    bool ackOnClose_ = false;
    bool slideTimer_ = true;
    bool autoCloseTimer_;
};

// A cell's text as the list shows it: at most kResultCellMaxBytes bytes, never half a character.
std::string ResultCellText(std::string_view text);

// The list rows from the result rows: newest first, cells cut to fit.
std::vector<std::array<std::string, 3>> ResultListRows(const std::vector<ReceivedMail>& rows);

}  // namespace lw
