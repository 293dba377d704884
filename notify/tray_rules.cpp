/*
 * Keeps what the tray icon shows apart from the shell call that shows it. TrayIconModel records
 * the state slot, the tooltip and a pending balloon text, cutting each text to its byte limit
 * without splitting a CP932 character. TrayCallbackFor turns a tray callback event into a message
 * to post to the owner or into a balloon reset. Setting a state while a balloon is pending drops
 * the balloon first, and a reset puts the product name back as the tooltip.
 */
#include "notify/tray_rules.h"

#include "engine/check_engine.h"
#include "notify/messages.h"
#include "text/cp932.h"

namespace lw {

namespace {
// The system's mouse and balloon notifications, as the tray reports them.
constexpr unsigned kMouseMove = 0x0200, kLButtonDown = 0x0201, kLButtonDblClk = 0x0203, kRButtonDown = 0x0204,
                   kRButtonDblClk = 0x0206, kMButtonDown = 0x0207, kMButtonDblClk = 0x0209;
constexpr unsigned kBalloonHide = kWmUser + 3, kBalloonTimedOut = kWmUser + 4, kBalloonClicked = kWmUser + 5;
}  // namespace

std::string CutAtCharBoundary(std::string_view cp932, std::size_t maxBytes) {
    // PrefixAtCharBoundary gives a byte count of at most maxBytes, so substr never leaves a lead
    // byte without its trail byte.
    return std::string(cp932.substr(0, PrefixAtCharBoundary(cp932, maxBytes)));
}

bool TrayIconModel::SetState(int index, bool* balloonReset) {
    if (balloonReset) *balloonReset = false;
    // The range check runs before the balloon reset, so a refused index leaves both the state and
    // the balloon untouched.
    if (index < 0 || index >= kTrayStateSlots) return false;
    if (balloonPending_) {
        ResetBalloon();
        if (balloonReset) *balloonReset = true;
    }
    state_ = index;
    return true;
}

void TrayIconModel::SetTip(std::string_view cp932) {
    tip_ = CutAtCharBoundary(cp932, kTrayTipMaxBytes);
}

void TrayIconModel::ShowBalloon(std::string_view cp932) {
    balloonText_ = CutAtCharBoundary(cp932, kBalloonTextMaxBytes);
    balloonPending_ = true;
}

void TrayIconModel::ResetBalloon() {
    balloonPending_ = false;
    // Any tooltip set earlier is overwritten, so a caller that wants its own tooltip back must set
    // it again after a reset.
    SetTip(kProductName);
}

TrayCallbackAction TrayCallbackFor(unsigned event) {
    using A = TrayCallbackAction;
    switch (event) {
        case kMouseMove: return {A::kPost, WM_TRAY_MOUSEMOVE};
        case kLButtonDown: return {A::kPost, WM_TRAY_LCLICK};
        case kLButtonDblClk: return {A::kPost, WM_TRAY_LDBLCLK};
        case kRButtonDown: return {A::kPost, WM_TRAY_RCLICK};
        case kRButtonDblClk: return {A::kPost, WM_TRAY_RDBLCLK};
        case kMButtonDown: return {A::kPost, WM_TRAY_MCLICK};
        case kMButtonDblClk: return {A::kPost, WM_TRAY_MDBLCLK};
        case kBalloonHide:
        case kBalloonTimedOut:
        case kBalloonClicked: return {A::kResetBalloon, 0};
        // Any other event gives kNothing with message 0, which callers ignore.
        default: return {};
    }
}

}  // namespace lw
