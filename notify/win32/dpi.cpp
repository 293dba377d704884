/*
 * Finds the system DPI once per process and computes a window's non-client size for a given DPI.
 * It calls the DPI-aware user32 functions when GetProcAddress finds them, and otherwise falls back
 * to the older calls and scaling.
 */
#include "notify/win32/dpi.h"

#include "notify/dpi_scale.h"

namespace lw {

namespace {
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// GetModuleHandleW adds no reference to the module, so nothing has to be freed afterwards.
FARPROC User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
}
}  // namespace

int SystemDpi() {
    // A function-local static is initialised once and thread-safely, so the lookups run only on
    // the first call.
    static const int dpi = [] {
        if (auto fn = reinterpret_cast<GetDpiForSystemFn>(reinterpret_cast<void*>(User32Function("GetDpiForSystem")))) {
            const UINT value = fn();
            if (value > 0) return static_cast<int>(value);
        }
        HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        return value > 0 ? value : kBaseDpi;
    }();
    return dpi;
}

SIZE NonClientSize(DWORD style, DWORD exStyle, int dpi) {
    RECT r{0, 0, 0, 0};
    if (auto fn = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(User32Function("AdjustWindowRectExForDpi")));
        fn != nullptr && fn(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    r = RECT{0, 0, 0, 0};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int current = SystemDpi();
    // Scales the current metrics. For example, 8-pixel borders on a 96-DPI system become MulDiv(8,
    // 144, 96) = 12 at dpi 144.
    return SIZE{MulDiv(r.right - r.left, dpi, current), MulDiv(r.bottom - r.top, dpi, current)};
}

}  // namespace lw
