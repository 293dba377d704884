/*
 * Builds owner-drawn pop-up menus, either the tray menu from a resource or a list of registered
 * applications, and tracks them modally at a point. Each Show call stores the item table, the
 * application block and the checking state, and OnMeasureItem and OnDrawItem read them back while
 * the menu is open. A temporary host window owns the tracked menu and hands its messages to the
 * owner. tracking_ blocks a second menu while one is open, and destroyed_ blocks any menu after
 * Destroy.
 */
#include "notify/win32/tray_menu.h"

#include <shellapi.h>

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "resources/resource.h"

namespace lw {

namespace {

// If the query for an item fails, its text stays empty, its id stays 0 and it has no submenu,
// because `info` and `text` start zeroed. Text longer than 255 UTF-16 units is cut at the buffer's
// size.
std::vector<MenuSourceItem> ReadItems(HMENU popup) {
    std::vector<MenuSourceItem> items;
    const int count = GetMenuItemCount(popup);
    for (int p = 0; p < count; ++p) {
        WCHAR text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text));
        GetMenuItemInfoW(popup, static_cast<UINT>(p), TRUE, &info);
        items.push_back({Utf16ToCp932(text), info.wID, info.hSubMenu != nullptr});
    }
    return items;
}

// Each item gets the id ID_APP_FIRST + i, so the third application is ID_APP_FIRST + 2. Any items
// already in the menu move down after the new ones. A count of zero or less inserts nothing.
void AddAppItems(HMENU menu, int count) {
    for (int i = 0; i < count; ++i)
        InsertMenuW(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_OWNERDRAW, ID_APP_FIRST + static_cast<UINT>(i), nullptr);
}

// The menu's figures are those of 96 DPI.
int Px(int pixels96) {
    return ScaleToDpi(pixels96, SystemDpi());
}

// The caller owns the brush and must delete it. The colour is cast unchanged, so it must already
// use COLORREF's byte order.
HBRUSH Brush(std::uint32_t colour) {
    return CreateSolidBrush(static_cast<COLORREF>(colour));
}

// The window a menu is tracked on: a transparent one-pixel tool window at the cursor that can
// take the foreground, which the hidden frame cannot everywhere (a menu whose owner is not in
// the foreground closes at once under Wine). It hands the menu's messages on to the frame.
constexpr const wchar_t* kMenuHostClass = L"LarkwhistlerMenuHost";

// The owner handle is stored only after creation, so messages that arrive before that go to
// DefWindowProcW. Measuring and drawing are sent synchronously because the menu needs their
// results filled in before the call returns. A command is posted, so the owner handles it after
// tracking has ended.
LRESULT CALLBACK MenuHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto owner = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
        case WM_INITMENUPOPUP:
        case WM_MENUSELECT:
            if (owner != nullptr) return SendMessageW(owner, message, wParam, lParam);
            break;
        case WM_COMMAND:
            if (owner != nullptr) PostMessageW(owner, message, wParam, lParam);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered again on every call; once it exists, registration fails and the existing
// class is used. The alpha of 0 makes the 1×1 window invisible. A null result makes Track fall
// back to the owner window.
HWND CreateMenuHost(HINSTANCE instance, HWND owner, POINT at) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MenuHostProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMenuHostClass;
    RegisterClassExW(&wc);
    HWND host = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED, kMenuHostClass, L"", WS_POPUP, at.x, at.y, 1,
                                1, nullptr, nullptr, instance, nullptr);
    if (host == nullptr) return nullptr;
    SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    SetLayeredWindowAttributes(host, 0, 0, LWA_ALPHA);
    ShowWindow(host, SW_SHOW);
    SetForegroundWindow(host);
    return host;
}

}  // namespace

CTrayMenu::CTrayMenu(HINSTANCE instance, HWND owner) : instance_(instance), owner_(owner) {}

CTrayMenu::~CTrayMenu() = default;

void CTrayMenu::ShowTrayMenu(POINT at, bool checking, const CheckOptions& options) {
    if (destroyed_ || tracking_) return;
    // A second menu cannot be built while one is tracked, which keeps table_ and apps_ steady
    // while OnDrawItem reads them.
    HMENU menu = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    checking_ = checking;
    apps_ = options.MB;
    apps_.MBCount = RegisteredAppCount(options);
    table_.Build(ReadItems(popup), checking);

    // The loop assumes that Build leaves one entry per item of `popup`, in the same order, because
    // it addresses items by position.
    const std::vector<TrayMenuEntry>& entries = table_.Entries();
    for (std::size_t p = 0; p < entries.size(); ++p) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        GetMenuItemInfoW(popup, static_cast<UINT>(p), TRUE, &info);
        if (info.hSubMenu) {
            DeleteMenu(info.hSubMenu, 0, MF_BYPOSITION);  // the "none registered" placeholder
            AddAppItems(info.hSubMenu, apps_.MBCount);
        }
        // The submenu item takes its position as its id, so drawing finds its entry.
        info.fMask = MIIM_FTYPE | MIIM_ID;
        info.fType = MFT_OWNERDRAW;
        info.wID = entries[p].id;
        SetMenuItemInfoW(popup, static_cast<UINT>(p), TRUE, &info);
    }
    Track(popup, at);
    // DestroyMenu frees the submenus as well. It runs only after the modal tracking in Track has
    // returned.
    DestroyMenu(menu);
}

void CTrayMenu::ShowAppMenu(POINT at, const CheckOptions& options) {
    if (destroyed_ || tracking_) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    apps_ = options.MB;
    apps_.MBCount = RegisteredAppCount(options);
    // With no registered applications the pop-up is empty.
    AddAppItems(menu, apps_.MBCount);
    Track(menu, at);
    DestroyMenu(menu);
}

void CTrayMenu::Track(HMENU popup, POINT at) {
    // tracking_ is set before the modal loop starts, so a Destroy called from a handler during the
    // loop knows to call EndMenu.
    tracking_ = true;
    HWND host = CreateMenuHost(instance_, owner_, at);
    HWND menuOwner = host != nullptr ? host : owner_;
    if (host == nullptr) SetForegroundWindow(owner_);
    // This blocks until the menu closes. Without TPM_RETURNCMD, the chosen command arrives as a
    // posted WM_COMMAND.
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, menuOwner, nullptr);
    tracking_ = false;
    // Without a message after the menu, a menu opened from the tray may not close on the
    // next click elsewhere.
    PostMessageW(menuOwner, WM_NULL, 0, 0);
    if (host != nullptr) {
        // The chosen command is still in the host's queue: hand it on before the host goes.
        MSG msg;
        while (PeekMessageW(&msg, host, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        DestroyWindow(host);
    }
}

bool CTrayMenu::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU) return false;
    // Every item gets the same size, whatever its text.
    item.itemWidth = Px(kMenuItemWidth);
    item.itemHeight = Px(kMenuItemHeight);
    return true;
}

bool CTrayMenu::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_MENU) return false;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const MenuItemPaint paint = TrayMenuItemPaint(checking_, item.itemID, selected);
    const RECT& r = item.rcItem;
    RECT strip = r, body = r;
    // The icon strip covers the first Px(kMenuIconStripWidth) pixels, and the body covers the rest
    // of the item.
    strip.right = body.left = r.left + Px(kMenuIconStripWidth);
    HBRUSH stripBrush = Brush(paint.strip), bodyBrush = Brush(paint.body);
    FillRect(item.hDC, &strip, stripBrush);
    FillRect(item.hDC, &body, bodyBrush);
    DeleteObject(stripBrush);
    DeleteObject(bodyBrush);

    // Both text and colours come from the state saved when the menu was built, not from the
    // current settings.
    const MenuItemContent content = TrayMenuItemContent(item.itemID, table_, apps_);
    const std::wstring text = Cp932ToUtf16(content.text);
    const int oldMode = SetBkMode(item.hDC, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(item.hDC, static_cast<COLORREF>(paint.text));
    TextOutW(item.hDC, r.left + Px(kMenuTextX), r.top + Px(kMenuTextY), text.c_str(), static_cast<int>(text.size()));
    SetTextColor(item.hDC, oldColour);
    SetBkMode(item.hDC, oldMode);

    if (content.app >= 0) {
        SHFILEINFOW info{};
        const std::wstring path = Cp932ToUtf16(apps_.Apps[content.app].K_MB_PATH.view());
        // An icon from SHGFI_ICON belongs to the caller, so it is destroyed after every draw. A
        // shared resource icon is never destroyed.
        if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) && info.hIcon) {
            DrawIconEx(item.hDC, r.left + Px(kMenuIconX), r.top + Px(kMenuIconY), info.hIcon, Px(kMenuIconSize), Px(kMenuIconSize), 0,
                       nullptr, DI_NORMAL);
            DestroyIcon(info.hIcon);
        }
    } else if (HICON icon = MenuIcon(content.icon)) {
        DrawIconEx(item.hDC, r.left + Px(kMenuIconX), r.top + Px(kMenuIconY), icon, Px(kMenuIconSize), Px(kMenuIconSize), 0, nullptr,
                   DI_NORMAL);
    }
    return true;
}

HICON CTrayMenu::MenuIcon(unsigned resource) {
    // A resource of 0 means the item has no icon. LR_SHARED gives an icon the system keeps, so
    // callers must not destroy it.
    if (resource == 0) return nullptr;
    return static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(resource), IMAGE_ICON, Px(kMenuIconSize), Px(kMenuIconSize), LR_SHARED));
}

void CTrayMenu::Destroy() {
    // destroyed_ is never reset, so both Show calls return at once from now on. EndMenu makes the
    // pending TrackPopupMenu return.
    destroyed_ = true;
    if (tracking_) EndMenu();
}

}  // namespace lw
