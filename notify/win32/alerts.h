// Sounds, the operating-system test and the Scroll Lock lamp: the Win32 calls of the alerts.
#pragma once

#include <windows.h>

#include <string_view>

namespace lw {

// Plays a WAV file asynchronously; a new sound replaces one still playing. Silent on failure.
void PlayNotifySound(std::string_view pathCp932);
void StopNotifySound();

// A MIDI file on the MCI sequencer. Each operation returns 0 on success, 1 on failure.
class CMidiPlayer {
public:
    CMidiPlayer() = default;
    CMidiPlayer(const CMidiPlayer&) = delete;
    CMidiPlayer& operator=(const CMidiPlayer&) = delete;
    ~CMidiPlayer();

    // Closes a device still open from an earlier file first.
    int Open(std::string_view pathCp932);
    // Starts without waiting; the end is reported to `notifyWindow` as MM_MCINOTIFY.
    // Closes the device when it cannot start.
    int Play(HWND notifyWindow);
    int Stop();
    int Close();
    // Opens and plays `path`, closing a device left from the previous sound first.
    int PlayFile(std::string_view pathCp932, HWND notifyWindow);

    bool IsOpen() const { return device_ != 0; }

private:
    unsigned device_ = 0;  // MCI device id; 0 = none open
};

// 0 other, 1 Windows 95/98/Me, 20 NT 4, 21 Windows 2000, 22 XP; 0 when the version is unknown.
int DetectOsKind();

// The keyboard class device that drives the lamps; INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenKeyboardDevice();
// Removes the device name and closes the handle; nothing for an invalid handle.
void CloseKeyboardDevice(HANDLE device);
// Lights or darkens the Scroll Lock lamp, leaving Num Lock and Caps Lock as they are.
// Nonzero on success, 0 on failure.
int SetScrollLockLamp(HANDLE device, bool on);

// One synthesised press and release of the Scroll Lock key.
void ToggleScrollLockKey();
// The Scroll Lock byte of the keyboard state: bit 0 toggled, bit 7 held down.
int ScrollLockKeyState();

}  // namespace lw
