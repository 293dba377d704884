// Decisions of the tray icon: its state slots, tooltip and balloon texts, and what the
// tray's callback events turn into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/host.h"

namespace lw {

constexpr unsigned kTrayIconId = 52;
constexpr int kTrayStateSlots = 10;

constexpr std::size_t kTrayTipMaxBytes = 64;
constexpr std::size_t kBalloonTextMaxBytes = 255;
inline constexpr std::string_view kBalloonTitle = "着信チェック結果";
// Stored in the time-out field as it always was; the system applies its own minimum.
constexpr unsigned kBalloonTimeout = 3;

// The text cut to `maxBytes` without splitting a double-byte character.
std::string CutAtCharBoundary(std::string_view cp932, std::size_t maxBytes);

// What the icon shows, independent of the shell call that shows it.
class TrayIconModel {
public:
    // False (nothing changes) for an index outside the ten slots. A pending balloon is
    // reset first; `balloonReset` tells the caller to show that reset.
    bool SetState(int index, bool* balloonReset = nullptr);
    void SetTip(std::string_view cp932);
    void ShowBalloon(std::string_view cp932);
    // Back to tooltip mode with the product name as the tooltip.
    void ResetBalloon();

    int State() const { return state_; }
    const std::string& Tip() const { return tip_; }
    bool BalloonPending() const { return balloonPending_; }
    const std::string& BalloonText() const { return balloonText_; }

private:
    int state_ = TRAY_IDLE;
    std::string tip_;
    bool balloonPending_ = false;
    std::string balloonText_;
};

// The tray's callback (lparam of the callback message): a mouse message to post to the
// owner, a balloon that went away, or nothing.
struct TrayCallbackAction {
    enum Kind { kNothing, kPost, kResetBalloon } kind = kNothing;
    unsigned message = 0;  // for kPost
};
TrayCallbackAction TrayCallbackFor(unsigned event);

}  // namespace lw
