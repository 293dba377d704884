/*
 * Holds the Win32 calls behind the alerts: WAV playback through PlaySound, MIDI playback through
 * the MCI sequencer, the operating-system test, and the Scroll Lock lamp. The lamp is driven
 * either through the keyboard class driver's indicator requests or by synthesised key presses.
 * Paths arrive in CP932 and are converted to UTF-16 before each wide call, and an empty conversion
 * counts as failure. CMidiPlayer keeps a single MCI device id, where 0 means none, and its opening
 * calls close any device left open first. OpenKeyboardDevice defines a DOS name that
 * CloseKeyboardDevice must remove when it closes the returned handle.
 */
#include "notify/win32/alerts.h"

#include <mmsystem.h>

#include <string>

#include "notify/os_kind.h"
#include "text/encoding.h"

namespace lw {
namespace {

// The name and target are paired: the name is defined to point at the raw target, and CreateFileW
// opens it as \\.\Kbd, so that literal must match kKeyboardDosName.
constexpr wchar_t kKeyboardDosName[] = L"Kbd";
constexpr wchar_t kKeyboardTarget[] = L"\\Device\\KeyboardClass0";
constexpr DWORD kIoctlQueryIndicators = 0x000B0040;
constexpr DWORD kIoctlSetIndicators = 0x000B0008;
constexpr USHORT kScrollLockLed = 0x0001;

// KEYBOARD_INDICATOR_PARAMETERS of the keyboard class driver.
struct KeyboardIndicators {
    USHORT UnitId;
    USHORT LedFlags;
};

}  // namespace

void PlayNotifySound(std::string_view pathCp932) {
    std::wstring path = Cp932ToUtf16(pathCp932);
    if (path.empty()) return;
    // SND_NODEFAULT: a missing file stays silent instead of playing the system sound.
    PlaySoundW(path.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

// A null sound name stops any sound this process is playing asynchronously.
void StopNotifySound() { PlaySoundW(nullptr, nullptr, SND_ASYNC); }

CMidiPlayer::~CMidiPlayer() {
    // Releases the MCI device so it is not left open when the player ends.
    if (device_ != 0) Close();
}

int CMidiPlayer::Open(std::string_view pathCp932) {
    if (device_ != 0) Close();
    std::wstring path = Cp932ToUtf16(pathCp932);
    if (path.empty()) return 1;
    MCI_OPEN_PARMSW open{};
    // With MCI_OPEN_TYPE_ID, lpstrDeviceType carries the numeric sequencer type instead of a
    // string, hence the integer-to-pointer cast.
    open.lpstrDeviceType = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(MCI_DEVTYPE_SEQUENCER));
    open.lpstrElementName = path.c_str();
    const DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAIT;
    // MCI_WAIT makes the open finish before the call returns, so wDeviceID is filled whenever the
    // result is 0. Any nonzero MCI error is reported as 1.
    if (mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) != 0) return 1;
    device_ = open.wDeviceID;
    return 0;
}

int CMidiPlayer::Play(HWND notifyWindow) {
    if (device_ == 0) return 1;
    MCI_PLAY_PARMS play{};
    // With MCI_NOTIFY the call returns at once, and MM_MCINOTIFY is sent to this window when
    // playback ends or is stopped.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(notifyWindow);
    if (mciSendCommandW(device_, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        // Closing on failure leaves IsOpen false, so the next PlayFile starts from a closed
        // device.
        Close();
        return 1;
    }
    return 0;
}

int CMidiPlayer::Stop() {
    if (device_ == 0) return 1;
    MCI_GENERIC_PARMS stop{};
    return mciSendCommandW(device_, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop)) == 0 ? 0 : 1;
}

int CMidiPlayer::Close() {
    if (device_ == 0) return 1;
    MCI_GENERIC_PARMS close{};
    // If MCI refuses to close, device_ is kept, so a later Close or the destructor tries again.
    if (mciSendCommandW(device_, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close)) != 0) return 1;
    device_ = 0;
    return 0;
}

int CMidiPlayer::PlayFile(std::string_view pathCp932, HWND notifyWindow) {
    if (device_ != 0) Close();
    if (Open(pathCp932) != 0) return 1;
    return Play(notifyWindow);
}

int DetectOsKind() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // A failed version query gives 0, the same as an unknown kind.
    if (!GetVersionExW(&info)) return 0;
    return OsKindFromVersion(static_cast<int>(info.dwPlatformId), static_cast<int>(info.dwMajorVersion),
                             static_cast<int>(info.dwMinorVersion));
}

HANDLE OpenKeyboardDevice() {
    // DDD_RAW_TARGET_PATH takes the target as a device path, which lets the user-mode name reach
    // the keyboard class driver.
    if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, kKeyboardDosName, kKeyboardTarget)) return INVALID_HANDLE_VALUE;
    HANDLE device = CreateFileW(L"\\\\.\\Kbd", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        // Nobody will close an invalid handle, so the name must not outlive this call.
        DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, kKeyboardDosName,
                         kKeyboardTarget);
    return device;
}

void CloseKeyboardDevice(HANDLE device) {
    if (device == INVALID_HANDLE_VALUE || device == nullptr) return;
    // Only our own definition: another program may have defined the same name.
    DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, kKeyboardDosName,
                     kKeyboardTarget);
    CloseHandle(device);
}

int SetScrollLockLamp(HANDLE device, bool on) {
    if (device == INVALID_HANDLE_VALUE || device == nullptr) return 0;
    // `query` carries only the unit id. The driver writes the current lamp flags into `current`.
    KeyboardIndicators query{0, 0}, current{0, 0};
    DWORD bytes = 0;
    if (!DeviceIoControl(device, kIoctlQueryIndicators, &query, sizeof query, &current, sizeof current, &bytes,
                         nullptr))
        return 0;
    // Only the Scroll Lock bit is cleared and then set as asked, so whatever other lamp bits
    // `current` holds are written back unchanged for either value of `on`.
    KeyboardIndicators wanted{0, static_cast<USHORT>((current.LedFlags & ~kScrollLockLed) | (on ? kScrollLockLed : 0))};
    return DeviceIoControl(device, kIoctlSetIndicators, &wanted, sizeof wanted, nullptr, 0, &bytes, nullptr) ? 1 : 0;
}

void ToggleScrollLockKey() {
    // A key-down followed by a key-up flips the toggle once, so two calls bring it back to where
    // it started.
    keybd_event(VK_SCROLL, 0, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(VK_SCROLL, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

int ScrollLockKeyState() {
    // GetKeyState brings this thread's copy of the keyboard state up to date first.
    GetKeyState(VK_SCROLL);
    BYTE keys[256] = {};
    if (!GetKeyboardState(keys)) return 0;
    // For example, this gives 0x01 when the key is toggled and not held, and 0x81 when it is
    // toggled and held.
    return keys[VK_SCROLL];
}

}  // namespace lw
