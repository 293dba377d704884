/*
 * Drives the calling thread's message queue for the GUI tests and saves what the screen shows of a
 * window as a BMP file. PumpFor is PumpUntil with a condition that never holds, so it returns only
 * at the timeout. PumpUntil empties the queue before each test of the condition, so the condition
 * always sees the effects of the messages already posted. SaveScreenshot copies the window's
 * screen rectangle into a memory bitmap, reads it back as 24-bit rows and writes the file header,
 * the info header and the pixels in that order.
 */
#include "gui_support.h"

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lw::gui {

void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // The deadline is fixed once, so even a timeout of 0 dispatches the queue and tests `done`
    // once before giving up.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (true) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        // Sleeps at most 5 ms but wakes as soon as any message or input arrives, so the loop
        // neither spins nor delays dispatch.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool SaveScreenshot(HWND window, const std::string& name) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen DC, so anything covering the window is captured too.
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is deselected first because GetDIBits requires that it not be selected into a
    // device context.
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    // A positive height asks for bottom-up rows, the usual BMP order.
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded to 16.
    const int stride = ((w * 3 + 3) / 4) * 4;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::filesystem::path dir = LW_SCREENSHOT_DIR;
    std::error_code ec;
    // Errors are ignored here; a missing directory makes the stream fail, and the result reports
    // that.
    std::filesystem::create_directories(dir, ec);
    // Pictures at another DPI than 96 are kept beside those at 96.
    const int dpi = SystemDpi();
    const std::string stem = dpi == kBaseDpi ? name : name + "_" + std::to_string(dpi) + "dpi";
    std::ofstream out(dir / (stem + ".bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // True only if every write succeeded.
    return static_cast<bool>(out);
}

}  // namespace lw::gui
