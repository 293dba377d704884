/*
 * GUI tests for the about page, hosted in a parent window that is never shown until the last
 * test's screenshot. LocalVersionServer answers the page's version and update requests from a
 * thread on a loopback port, sending each page in two pieces. PressAndReadMessageBox clicks a
 * button and uses a thread timer to read and dismiss the modal box it opens. The rich-text area is
 * then checked run by run against UpdateTextRuns through RangeText and FormatAt.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <richedit.h>

#include <atomic>
#include <string>
#include <thread>

#include "gui_support.h"
#include "text/encoding.h"
#include "version/about_page_model.h"
#include "version/win32/about_page.h"

namespace lw {
namespace {

// A version server on 127.0.0.1: each connection reads one request line and gets the page it
// names in two pieces, the end marker split between them, with text after the marker.
class LocalVersionServer {
public:
    // The address leaves sin_port at zero, so bind takes a free port; getsockname reads it back
    // into port_.
    LocalVersionServer(std::string versionPage, std::string updatePage)
        : version_(std::move(versionPage)), update_(std::move(updatePage)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        // The thread starts last, once listener_ and port_ are set, because Serve uses both.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalVersionServer() {
        // Serve's select waits at most 50 ms, so it sees stop_ soon after this; the listener is
        // closed only after the join, so Serve never uses a closed socket.
        stop_ = true;
        thread_.join();
        closesocket(listener_);
        WSACleanup();
    }
    VersionEndpoint Endpoint() const {
        return {"127.0.0.1", port_, "http://127.0.0.1/current.txt", "http://127.0.0.1/news.txt"};
    }
    int requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener_, &readable);
            timeval tv{0, 50000};
            // On Winsock the first select argument is ignored; 1 means the listener has a
            // connection waiting.
            if (select(0, &readable, nullptr, nullptr, &tv) != 1) continue;
            SOCKET s = accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET) continue;
            std::string request;
            char buffer[512];
            while (request.find('\n') == std::string::npos) {
                const int n = recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // Counted even when the peer closed before a full line arrived.
            ++requests_;
            const std::string page = request == "GET http://127.0.0.1/news.txt\r\n" ? update_ : version_;
            // "<EN" + "D>" splits the marker "<END>" across two sends; "not shown" after it must
            // never reach the page.
            const std::string first = page + "<EN", second = "D>not shown";
            send(s, first.data(), static_cast<int>(first.size()), 0);
            // The pause makes it likely the client receives the two pieces in separate reads.
            Sleep(30);
            send(s, second.data(), static_cast<int>(second.size()), 0);
            // Shutting down the send side after the last piece lets the client read everything,
            // then see the close.
            shutdown(s, SD_SEND);
            closesocket(s);
        }
    }

    std::string version_, update_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Presses a button of the page and returns the text of the message box it opens (then closed).
std::wstring PressAndReadMessageBox(HWND page, int button) {
    // Static because a captureless lambda cannot capture, and only that kind converts to the
    // timer's callback type.
    static std::wstring seen;
    seen.clear();
    // A timer with no window fires on this thread, and the message box's modal loop dispatches it
    // every 50 ms while the box is open.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM) -> BOOL {
                wchar_t cls[32] = {};
                GetClassNameW(w, cls, 32);
                // Any window that is not a visible dialog-class window titled "Larkwhistler" is
                // skipped, and enumeration continues.
                if (std::wstring(cls) != L"#32770" || !IsWindowVisible(w) || TextOf(w) != L"Larkwhistler") return TRUE;
                seen = TextOf(GetDlgItem(w, 0xFFFF));
                // Posting IDOK closes the box and ends its modal loop, which lets the SendMessageW
                // below return; FALSE stops enumeration.
                PostMessageW(w, WM_COMMAND, IDOK, 0);
                return FALSE;
            },
            0);
    });
    // Returns only once the click handler, including any box it opened, has finished; with no box,
    // seen stays empty.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    KillTimer(nullptr, timer);
    return seen;
}

std::wstring RangeText(HWND edit, int from, int to) {
    // One extra character for the terminating NUL the control writes; afterwards the buffer is cut
    // to the count it returns.
    std::wstring buffer(static_cast<std::size_t>(to - from) + 1, L'\0');
    TEXTRANGEW range{{from, to}, buffer.data()};
    const LRESULT n = SendMessageW(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

CHARFORMAT2W FormatAt(HWND edit, int from, int to) {
    CHARRANGE range{from, to};
    // The format is read from a selection, so the range is selected first.
    SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
}

struct Host {
    Host() {
        window = CreateWindowExW(0, L"STATIC", L"Larkwhistler", WS_OVERLAPPEDWINDOW, 40, 40, 560, 560, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        page = CZevSideForm::Create(GetModuleHandleW(nullptr), window);
    }
    // The page goes before the parent window it lives in.
    ~Host() {
        page.reset();
        DestroyWindow(window);
    }
    HWND Item(int id) const { return GetDlgItem(page->Window(), id); }
    HWND window;
    std::unique_ptr<CZevSideForm> page;
};

const std::string kUpdatePage =
    "2004/05/06 更新情報   NEW\r\n"
    "・2004/05/01 ver2.2.5 を公開しました。\r\n"
    "server の設定画面を改良\r\n"
    "・2004/04/20 NEW は強調しません\r\n";

// The page must hold its texts and controls while its parent was never shown.
TEST(AboutPageGui, ShowsItsTextsOnAHiddenParent) {
    Host host;
    ASSERT_NE(host.page, nullptr);
    EXPECT_EQ(GetParent(host.page->Window()), host.window);
    EXPECT_EQ(TextOf(host.Item(1063)), L"Larkwhistler ver2.2.4");
    EXPECT_EQ(TextOf(host.Item(1061)), Cp932ToUtf16(HomePageLink().label));
    EXPECT_EQ(TextOf(host.Item(1062)), Cp932ToUtf16(MailLink().label));
    EXPECT_EQ(TextOf(host.Item(1019)), L"バージョンチェック");
    EXPECT_EQ(TextOf(host.Item(1020)), L"更新情報取得");
    ASSERT_NE(host.page->UpdateArea(), nullptr);
    EXPECT_EQ(GetDlgCtrlID(host.page->UpdateArea()), 301);
    // The page's size decides where the rich-text area goes.
    SetWindowPos(host.page->Window(), nullptr, 0, 0, 400, 120, SWP_NOZORDER | SWP_NOMOVE);
    RECT r;
    GetWindowRect(host.page->UpdateArea(), &r);
    // For a 400 by 120 page the area comes out 320 by 270.
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 270);
}

TEST(AboutPageGui, VersionCheckAgainstALocalServer) {
    Host host;
    {
        // A published code of 020205 is newer than the page's own 2.2.4, so the box names 2.2.5;
        // the trailing CR LF must not change the result.
        LocalVersionServer server("020205-000\r\n", kUpdatePage);
        host.page->SetEndpoint(server.Endpoint());
        EXPECT_EQ(PressAndReadMessageBox(host.page->Window(), 1019),
                  L"新規バージョン 2.2.5 が公開されています。確認してください。");
        // One button press makes one connection.
        EXPECT_EQ(server.requests(), 1);
    }
    {
        // 020204 equals the page's own version, so nothing newer is reported.
        LocalVersionServer server("020204-000", kUpdatePage);
        host.page->SetEndpoint(server.Endpoint());
        EXPECT_EQ(PressAndReadMessageBox(host.page->Window(), 1019), L"現在が最新のバージョンです。");
    }
}

TEST(AboutPageGui, UpdateInformationIsShownHighlighted) {
    Host host;
    HWND edit = host.page->UpdateArea();
    ASSERT_NE(edit, nullptr);
    int closedPort;
    {
        LocalVersionServer server("020204-000", kUpdatePage);
        // Kept for later: once this server is gone nothing listens on the port, so a fetch from it
        // fails.
        closedPort = server.Endpoint().port;
        host.page->SetEndpoint(server.Endpoint());
        // The fetch completes inside SendMessageW, before the server is destroyed at the block's
        // end.
        SendMessageW(host.page->Window(), WM_COMMAND, MAKEWPARAM(1020, BN_CLICKED), 0);
    }
    // Every run of the fetched text carries its format on the characters the bytes name.
    for (const TextRun& run : UpdateTextRuns(kUpdatePage)) {
        const int from = RichEditPosition(kUpdatePage, run.start), to = RichEditPosition(kUpdatePage, run.end);
        std::string bytes = kUpdatePage.substr(static_cast<std::size_t>(run.start), static_cast<std::size_t>(run.end - run.start));
        // A run ending in CR LF is compared as ending in a single CR, the only line end the rich
        // edit text holds, and RichEditPosition maps byte offsets onto those positions.
        if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") bytes.replace(bytes.size() - 2, 2, "\r");
        EXPECT_EQ(RangeText(edit, from, to), Cp932ToUtf16(bytes)) << run.start;
        const CHARFORMAT2W f = FormatAt(edit, from, to);
        EXPECT_EQ(f.crTextColor, RGB(run.r, run.g, run.b)) << run.start;
        EXPECT_EQ(f.yHeight, run.twips) << run.start;
        EXPECT_EQ((f.dwEffects & CFE_BOLD) != 0, run.bold) << run.start;
    }
    // The last line's NEW must stay plain: black at 200 twips, which is 10 points.
    const CHARFORMAT2W plain = FormatAt(edit, RichEditPosition(kUpdatePage, kUpdatePage.rfind("NEW")),
                                        RichEditPosition(kUpdatePage, kUpdatePage.rfind("NEW") + 3));
    EXPECT_EQ(plain.crTextColor, RGB(0, 0, 0));
    EXPECT_EQ(plain.yHeight, 200);

    // A failed fetch says so and keeps the text.
    const int length = GetWindowTextLengthW(edit);
    // The paths are never requested, because the connection to the closed port fails.
    host.page->SetEndpoint({"127.0.0.1", closedPort, "/v", "/n"});
    EXPECT_EQ(PressAndReadMessageBox(host.page->Window(), 1020), L"バージョンのチェックに失敗しました。");
    EXPECT_EQ(GetWindowTextLengthW(edit), length);

    host.page->SetColour(RGB(170, 210, 170));
    RECT page;
    GetWindowRect(host.page->Window(), &page);
    // AdjustWindowRect turns this client size, the page plus 150 pixels of height, into the outer
    // size of an overlapped window.
    RECT frame{0, 0, page.right - page.left, page.bottom - page.top + 150};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(host.window, nullptr, 40, 40, frame.right - frame.left, frame.bottom - frame.top, SWP_NOZORDER);
    RECT client;
    GetClientRect(host.window, &client);
    SetWindowPos(host.page->Window(), nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER);
    ShowWindow(host.page->Window(), SW_SHOW);
    ShowWindow(host.window, SW_SHOW);
    UpdateWindow(host.window);
    // Pumping messages lets the windows paint before the screenshot is taken.
    gui::PumpFor(400);
    EXPECT_TRUE(gui::SaveScreenshot(host.window, "about_page"));
}

}  // namespace
}  // namespace lw
