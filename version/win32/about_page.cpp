/*
 * Runs the about page as a modeless dialog. Create passes the object through CreateDialogParamW;
 * DialogProc stores it in DWLP_USER on WM_INITDIALOG and routes later messages to OnMessage.
 * OnInitDialog sets up the brush, the link cursor, the own version code, the rich-edit area and
 * the link labels. WM_CTLCOLOR* paints the page in colour_ and the two link statics in blue, and
 * WM_SETCURSOR shows the link cursor over them. The check button reports the version check in a
 * message box; the update button fetches the update page and formats it in the rich edit from
 * UpdateTextRuns, both blocking the page while the transport waits.
 */
#include "version/win32/about_page.h"

#include <richedit.h>
#include <shellapi.h>


#include "text/encoding.h"
#include "version/about_page_model.h"
#include "version/win32/startup_version.h"

namespace lw {
namespace {

constexpr int kAboutDialogId = 133;
constexpr int kVersionTextStringId = 61232;
constexpr int kLinkCursorId = 161;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr wchar_t kProductTitle[] = L"Larkwhistler";

COLORREF ColourOf(const TextRun& run) { return RGB(run.r, run.g, run.b); }

// With a buffer length of 0, LoadStringW hands back a read-only pointer into the resource, which
// is not NUL-terminated, so the returned length bounds the copy.
std::wstring LoadText(HINSTANCE instance, UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace

CZevSideForm::CZevSideForm(HINSTANCE instance) : instance_(instance) {}

std::unique_ptr<CZevSideForm> CZevSideForm::Create(HINSTANCE instance, HWND parent) {
    // WM_INITDIALOG runs inside CreateDialogParamW, so the page is fully set up when Create
    // returns it.
    std::unique_ptr<CZevSideForm> page(new CZevSideForm(instance));
    if (CreateDialogParamW(instance, MAKEINTRESOURCEW(kAboutDialogId), parent, &CZevSideForm::DialogProc,
                           reinterpret_cast<LPARAM>(page.get())) == nullptr)
        return nullptr;
    return page;
}

CZevSideForm::~CZevSideForm() {
    if (richEdit_ != nullptr) DestroyWindow(richEdit_);
    if (window_ != nullptr) {
        // Clearing DWLP_USER first means messages sent during DestroyWindow find no object, and
        // DialogProc answers them with FALSE.
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
    // The library is freed only after the rich edit is destroyed, because that window's class
    // comes from the library.
    if (richLibrary_ != nullptr) FreeLibrary(richLibrary_);
    if (brush_ != nullptr) DeleteObject(brush_);
}

INT_PTR CALLBACK CZevSideForm::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CZevSideForm*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        page->window_ = window;
        page->OnInitDialog();
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find 0 here and get FALSE.
    auto* page = reinterpret_cast<CZevSideForm*>(GetWindowLongPtrW(window, DWLP_USER));
    return page != nullptr ? page->OnMessage(message, wParam, lParam) : FALSE;
}

void CZevSideForm::OnInitDialog() {
    brush_ = CreateSolidBrush(colour_);
    linkCursor_ = LoadCursorW(instance_, MAKEINTRESOURCEW(kLinkCursorId));
    // Falls back to the system hand cursor when the module has no such resource.
    if (linkCursor_ == nullptr) linkCursor_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    // The own code is read once and reused by every version check.
    ownCode_ = OwnVersionCode(instance_);
    CreateUpdateArea();
    SetDlgItemTextW(window_, kHomePageId, Cp932ToUtf16(HomePageLink().label).c_str());
    SetDlgItemTextW(window_, kMailId, Cp932ToUtf16(MailLink().label).c_str());
    SetDlgItemTextW(window_, kVersionTextId, LoadText(instance_, kVersionTextStringId).c_str());
}

void CZevSideForm::CreateUpdateArea() {
    // The newest library first; the older one where it is missing.
    const wchar_t* className = MSFTEDIT_CLASS;
    // Each library registers its own class name, so className follows whichever one loaded. When
    // neither loads, richEdit_ stays null, and Layout and ShowUpdateInformation then skip the
    // area.
    richLibrary_ = LoadLibraryW(L"Msftedit.dll");
    if (richLibrary_ == nullptr) {
        richLibrary_ = LoadLibraryW(L"Riched20.dll");
        className = RICHEDIT_CLASSW;
    }
    if (richLibrary_ == nullptr) return;
    // The initial rectangle is replaced by Layout straight away.
    richEdit_ = CreateWindowExW(WS_EX_STATICEDGE, className, L"",
                                WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                    ES_AUTOHSCROLL,
                                5, 145, 320, 285, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRichEditId)),
                                instance_, nullptr);
    if (richEdit_ == nullptr) return;
    ApplyFormat(RGB(0, 0, 0), kDefaultRunFormat.twips, false, SCF_DEFAULT);
    Layout();
}

void CZevSideForm::ApplyFormat(COLORREF colour, int twips, bool bold, DWORD scope) {
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    // Every attribute in the mask is written, so each call also clears italic, underline and
    // strike-out and forces the face and the Shift-JIS character set. yHeight is in twips: 200 is
    // 10 points.
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_CHARSET;
    format.dwEffects = bold ? CFE_BOLD : 0;
    format.yHeight = twips;
    format.crTextColor = colour;
    format.bCharSet = SHIFTJIS_CHARSET;
    lstrcpynW(format.szFaceName, L"ＭＳ ゴシック", LF_FACESIZE);
    SendMessageW(richEdit_, EM_SETCHARFORMAT, scope, reinterpret_cast<LPARAM>(&format));
}

void CZevSideForm::Layout() {
    if (richEdit_ == nullptr) return;
    RECT client, button{};
    GetClientRect(window_, &client);
    if (HWND check = GetDlgItem(window_, kCheckButtonId)) {
        GetWindowRect(check, &button);
        // Converts the button's screen rectangle to client coordinates. Without a check button,
        // bottom stays 0 and the area starts at 145.
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&button), 2);
    }
    const PageRect r = UpdateAreaRect(client.right, client.bottom, button.bottom);
    MoveWindow(richEdit_, r.x, r.y, r.width, r.height, TRUE);
}

void CZevSideForm::SetColour(COLORREF colour) {
    colour_ = colour;
    HBRUSH old = brush_;
    brush_ = CreateSolidBrush(colour);
    if (old != nullptr) DeleteObject(old);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

INT_PTR CZevSideForm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        Layout();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(brush_);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == kHomePageId || id == kMailId) SetTextColor(dc, kLinkColour);
        // The background behind the text must match the brush, or each static's text would sit on
        // a different colour.
        SetBkColor(dc, colour_);
        return reinterpret_cast<INT_PTR>(brush_);
    }
    case WM_SETCURSOR: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
        if ((id == kHomePageId || id == kMailId) && linkCursor_ != nullptr) {
            SetCursor(linkCursor_);
            // A dialog procedure passes its real result through DWLP_MSGRESULT: TRUE tells the
            // system the cursor is set and must not be replaced.
            SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void CZevSideForm::OnCommand(int id, int code) {
    if (id == kCheckButtonId && code == BN_CLICKED) {
        CheckVersion();
    } else if (id == kUpdateButtonId && code == BN_CLICKED) {
        ShowUpdateInformation();
    } else if ((id == kHomePageId || id == kMailId) && code == STN_CLICKED) {
        const std::string target = id == kHomePageId ? HomePageLink().target : MailLink().target;
        if (!target.empty())
            ShellExecuteW(window_, L"open", Cp932ToUtf16(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

void CZevSideForm::CheckVersion() {
    std::string sentence;
    // A new transport for each click; the dialog does not respond until the exchange ends or times
    // out.
    const std::unique_ptr<VersionTransport> transport = MakeVersionTransport();
    const int result = VersionMessage(*transport, endpoint_, ownCode_, sentence);
    // Result -1 gives the failure text and the exclamation icon.
    const CheckReport report = VersionCheckReport(result, sentence);
    MessageBoxW(window_, Cp932ToUtf16(report.text).c_str(), kProductTitle,
                MB_OK | (report.failed ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

void CZevSideForm::ShowUpdateInformation() {
    std::string text;
    const std::unique_ptr<VersionTransport> transport = MakeVersionTransport();
    if (FetchPage(*transport, endpoint_.host, endpoint_.port, endpoint_.updatePage, text) < 0) {
        MessageBoxW(window_, Cp932ToUtf16(kUpdateFetchFailed).c_str(), kProductTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (richEdit_ == nullptr) return;
    // Redraw is off while the text is replaced and formatted, then switched back on and the
    // control invalidated at the end.
    SendMessageW(richEdit_, WM_SETREDRAW, FALSE, 0);
    SetWindowTextW(richEdit_, L"");
    SetWindowTextW(richEdit_, Cp932ToUtf16(text).c_str());
    // Resetting the whole text first keeps no format from a previous fetch.
    ApplyFormat(RGB(0, 0, 0), kDefaultRunFormat.twips, false, SCF_ALL);
    for (const TextRun& run : UpdateTextRuns(text)) {
        // Runs hold CP932 byte offsets; the rich edit counts characters, with a two-byte character
        // or a CR LF each counting one position.
        CHARRANGE range{RichEditPosition(text, run.start), RichEditPosition(text, run.end)};
        SendMessageW(richEdit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        ApplyFormat(ColourOf(run), run.twips, run.bold, SCF_SELECTION | SCF_WORD);
    }
    CHARRANGE none{0, 0};
    // Collapsing the selection to the start keeps the last formatted run from showing as selected.
    SendMessageW(richEdit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none));
    SendMessageW(richEdit_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(richEdit_, nullptr, TRUE);
}

}  // namespace lw
