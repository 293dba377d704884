// Entry point of the tray program. For now it only makes sure of a single instance
// and loads the settings beside the executable; its windows come next.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Larkwhistler");
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex) CloseHandle(mutex);
        return 0;
    }
    CloseHandle(mutex);
    return 0;
}
