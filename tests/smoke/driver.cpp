// A small driver for the smoke test and the demo: finds the running program's windows and
// posts commands to its frame.
//   driver frame TIMEOUT_MS        waits for the frame; prints "ok" or exits 1
//   driver results TIMEOUT_MS      waits for a visible result window; prints "x y w h"
//   driver results-gone TIMEOUT_MS waits until no result window is visible
//   driver command ID              posts WM_COMMAND ID to the frame
//   driver gone TIMEOUT_MS         waits until the frame has gone
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

HWND Frame() { return FindWindowW(L"LarkwhistlerFrame", nullptr); }

struct Search {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wcscmp(name, L"#32770") == 0 && GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND Results() {
    Search search{Frame(), nullptr};
    if (search.owner == nullptr) return nullptr;
    EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

template <typename F>
bool WaitFor(F condition, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: driver frame|results|results-gone|gone TIMEOUT_MS | command ID\n");
        return 2;
    }
    const char* verb = argv[1];
    const int value = std::atoi(argv[2]);
    if (std::strcmp(verb, "command") == 0) {
        HWND frame = Frame();
        if (frame == nullptr) return 1;
        PostMessageW(frame, WM_COMMAND, static_cast<WPARAM>(value), 0);
        std::printf("ok\n");
        return 0;
    }
    if (std::strcmp(verb, "frame") == 0) return WaitFor([] { return Frame() != nullptr; }, value) ? (std::printf("ok\n"), 0) : 1;
    if (std::strcmp(verb, "gone") == 0) return WaitFor([] { return Frame() == nullptr; }, value) ? (std::printf("ok\n"), 0) : 1;
    if (std::strcmp(verb, "results-gone") == 0)
        return WaitFor([] { return Results() == nullptr; }, value) ? (std::printf("ok\n"), 0) : 1;
    if (std::strcmp(verb, "results") == 0) {
        RECT last{}, now{};
        // Wait until the window is there and has stopped moving (the slide has ended).
        bool settled = WaitFor(
            [&] {
                HWND results = Results();
                if (results == nullptr) return false;
                GetWindowRect(results, &now);
                bool same = EqualRect(&now, &last);
                last = now;
                return same;
            },
            value);
        if (!settled) return 1;
        std::printf("%ld %ld %ld %ld\n", now.left, now.top, now.right - now.left, now.bottom - now.top);
        return 0;
    }
    return 2;
}
