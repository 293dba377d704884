/*
 * Holds the result window's position and timer state, which the view drives with timer ticks and
 * button requests. The window starts hidden below the work area and rises by inStep_ per slide
 * tick until its top reaches the bottom minus its height. There it stops and waits until
 * OnAutoCloseTick or OnCloseRequest restarts the slide timer. It then sinks by outStep_ per tick
 * until it is below the area and closes.
 */
#include "notify/result_slide.h"

#include "notify/dpi_scale.h"
#include "text/cp932.h"

namespace lw {

ResultSlide::ResultSlide(SlideArea area, int width, int height, bool autoClose, int closeSeconds, int dpi)
    : area_(area),
      height_(height),
      inStep_(ScaleToDpi(kSlideInStep, dpi)),
      outStep_(ScaleToDpi(kSlideOutStep, dpi)),
      x_(area.right - width - ScaleToDpi(kSlideMargin, dpi)),
      y_(area.bottom + ScaleToDpi(kSlideMargin, dpi)),
      autoClose_(autoClose),
      closeSeconds_(closeSeconds),
      autoCloseTimer_(autoClose) {}

SlideAction ResultSlide::OnSlideTick() {
    if (!slidingOut_) {
        if (y_ > area_.bottom - height_) {
            y_ -= inStep_;
        } else {
            // Arrival stops the slide timer and arms the slide-out in advance; nothing moves until
            // a restart sets slideTimer_ again.
            slideTimer_ = false;
            slidingOut_ = true;
        }
        return SlideAction::Move;
    }
    // Close comes only once y_ is strictly below the area's bottom, after at least one outward
    // step.
    if (y_ > area_.bottom) {
        slideTimer_ = false;
        return SlideAction::Close;
    }
    y_ += outStep_;
    return SlideAction::Move;
}

void ResultSlide::OnAutoCloseTick() {
    if (!autoClose_ || !autoCloseTimer_) return;
    // secondsShown_ must exceed closeSeconds_, so with 5 seconds the slide-out starts on the sixth
    // tick.
    if (++secondsShown_ > closeSeconds_) {
        autoCloseTimer_ = false;
        slidingOut_ = true;
        slideTimer_ = true;
    }
}

bool ResultSlide::OnCloseRequest(CloseRequest request) {
    // Escape leaves ackOnClose_ as it was, and only Clear tells the view to empty the rows.
    if (request == CloseRequest::Dismiss) ackOnClose_ = false;
    if (request == CloseRequest::Clear) ackOnClose_ = true;
    slideTimer_ = true;
    return request == CloseRequest::Clear;
}

PixelRect DialogUnitsToPixels(DialogUnitRect units, int baseX96, int baseY96, int dpi) {
    // Dialog units: a quarter of the average character width, an eighth of the height, rounded
    // as the system rounds them.
    auto across = [&](int v) { return ScaleToDpi((v * baseX96 + 2) / 4, dpi); };
    auto down = [&](int v) { return ScaleToDpi((v * baseY96 + 4) / 8, dpi); };
    return {across(units.x), down(units.y), across(units.width), down(units.height)};
}

std::string ResultCellText(std::string_view text) {
    text = UpToNul(text);
    return std::string(text.substr(0, PrefixAtCharBoundary(text, kResultCellMaxBytes)));
}

std::vector<std::array<std::string, 3>> ResultListRows(const std::vector<ReceivedMail>& rows) {
    std::vector<std::array<std::string, 3>> list;
    list.reserve(rows.size());
    // Walks backwards so the newest row, stored last, is listed first.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        list.push_back({ResultCellText(row->Content), ResultCellText(row->Subject), ResultCellText(row->Sender)});
    return list;
}

}  // namespace lw
