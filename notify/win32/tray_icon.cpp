/*
 * Drives the shell notification icon through a single NOTIFYICONDATAW kept for the object's life.
 * TrayIconModel decides the state, tooltip and balloon. Each change copies the model's text and
 * the slot's icon into that structure and sends NIM_MODIFY, which has effect only after Add. The
 * ten icon slots are owned here and destroyed with the object. Tray callbacks are turned by
 * TrayCallbackFor into messages posted to the owner with the cursor position.
 */
#include "notify/win32/tray_icon.h"

#include <cwchar>

#include "notify/messages.h"
#include "text/encoding.h"

namespace lw {

namespace {
template <std::size_t N>
void CopyWide(WCHAR (&field)[N], std::string_view cp932) {
    const std::wstring wide = Cp932ToUtf16(cp932);
    // Copies at most N - 1 characters after zero-filling the field, so the field always ends in a
    // terminator. For example, 200 characters into a 128-character field keep 127.
    const std::size_t n = wide.size() < N - 1 ? wide.size() : N - 1;
    std::wmemset(field, L'\0', N);
    std::wmemcpy(field, wide.data(), n);
}
}  // namespace

CTrayIcon::CTrayIcon(HINSTANCE instance, HWND owner) : instance_(instance), owner_(owner) {
    data_.cbSize = sizeof data_;
    data_.hWnd = owner;
    data_.uID = kTrayIconId;
    // NIF_INFO is added only while a balloon is shown and removed again on reset.
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = WM_TRAY_NOTIFY;
}

CTrayIcon::~CTrayIcon() {
    if (added_) Remove();
    for (HICON& icon : icons_) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
}

bool CTrayIcon::Add(std::string_view tipCp932) {
    model_.SetTip(tipCp932);
    // Uses the icon of the model's current slot; a slot that was never set gives a null icon.
    data_.hIcon = icons_[model_.State()];
    FillTip();
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return added_;
}

void CTrayIcon::Remove() {
    Shell_NotifyIconW(NIM_DELETE, &data_);
    added_ = false;
}

int CTrayIcon::SetState(int index) {
    bool balloonReset = false;
    // A refused index changes nothing and sends no modify.
    if (!model_.SetState(index, &balloonReset)) return 0;
    // The model has already dropped the balloon. ResetBalloon here also restores the flags and
    // tooltip in the structure.
    if (balloonReset) ResetBalloon();
    data_.hIcon = icons_[model_.State()];
    Modify();
    return 1;
}

void CTrayIcon::SetStateIcon(int index, HICON icon) {
    if (index < 0 || index >= kTrayStateSlots) {
        // Ownership was taken even for an index out of range, so the icon is destroyed here.
        if (icon) DestroyIcon(icon);
        return;
    }
    // Passing the same handle again keeps it rather than destroying it.
    if (icons_[index] && icons_[index] != icon) DestroyIcon(icons_[index]);
    icons_[index] = icon;
}

void CTrayIcon::SetTip(std::string_view cp932) {
    model_.SetTip(cp932);
    FillTip();
    Modify();
}

void CTrayIcon::ShowBalloon(std::string_view cp932) {
    model_.ShowBalloon(cp932);
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data_.dwInfoFlags = NIIF_INFO;
    data_.uTimeout = kBalloonTimeout;
    // Zero masks leave the icon's hidden and shared state untouched.
    data_.dwState = 0;
    data_.dwStateMask = 0;
    CopyWide(data_.szInfo, model_.BalloonText());
    CopyWide(data_.szInfoTitle, kBalloonTitle);
    Modify();
}

void CTrayIcon::ResetBalloon() {
    model_.ResetBalloon();
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // With a zero timeout and NIF_INFO dropped, the next modify shows no balloon.
    data_.uTimeout = 0;
    FillTip();
    Modify();
}

void CTrayIcon::OnTrayNotify(LPARAM event) {
    const TrayCallbackAction action = TrayCallbackFor(static_cast<unsigned>(event));
    if (action.kind == TrayCallbackAction::kResetBalloon) {
        ResetBalloon();
    } else if (action.kind == TrayCallbackAction::kPost) {
        POINT at{};
        // The cursor position is read when the callback is handled and sent as wParam x and lParam
        // y.
        GetCursorPos(&at);
        PostMessageW(owner_, action.message, static_cast<WPARAM>(at.x), static_cast<LPARAM>(at.y));
    }
}

void CTrayIcon::Modify() {
    Shell_NotifyIconW(NIM_MODIFY, &data_);
}

void CTrayIcon::FillTip() {
    CopyWide(data_.szTip, model_.Tip());
}

}  // namespace lw
