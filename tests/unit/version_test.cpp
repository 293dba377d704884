/*
 * Tests the version check and the about page. FetchPage is driven first through ScriptedTransport
 * and then through the platform socket against LocalPageServer on the loopback address.
 * CompareVersion and VersionMessage parse the fetched page against kOwnVersionCode, and
 * AddStartupVersionRow turns the outcome into a result row. ScriptedTransport hands out its pieces
 * in order and counts Close calls, so each test can check the request sent and that the connection
 * was closed once on every path. The about-page tests cover text runs, rich-edit positions and the
 * layout rectangle, which depend only on their inputs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "../support/fake_host.h"
#include "version/about_page_model.h"
#include "version/version_check.h"

namespace lw {
namespace {

// Replays the server's side in the pieces given; after them the peer closes (or fails).
class ScriptedTransport : public VersionTransport {
public:
    std::vector<std::string> pieces;
    bool refuse = false, failSend = false, failAtEnd = false;
    std::string connectedTo, sent;
    int closes = 0;

    // Records "host:port" so tests can check where the fetch went; with refuse set it fails before
    // any request is sent.
    int Connect(std::string_view host, int port) override {
        connectedTo = std::string(host) + ":" + std::to_string(port);
        return refuse ? -1 : 0;
    }
    // Keeps the bytes even when failSend is set, so the request text can still be checked after a
    // failed send.
    int Send(std::string_view bytes) override {
        sent.append(bytes);
        return failSend ? -1 : 0;
    }
    // Returns at most size bytes of the current piece and moves on only once that piece is used
    // up, so one piece can span several reads. After the last piece it reports 0 (peer closed), or
    // -1 with failAtEnd. Example: "abc<EN" with size 4 yields "abc<" and then "EN".
    int Receive(char* buffer, int size) override {
        if (next_ == pieces.size()) return failAtEnd ? -1 : 0;
        std::string& piece = pieces[next_];
        const int n = std::min(size, static_cast<int>(piece.size()));
        piece.copy(buffer, static_cast<std::size_t>(n));
        // Pieces are consumed in place, so a transport can serve one fetch only; tests that fetch
        // twice build a second transport.
        piece.erase(0, static_cast<std::size_t>(n));
        if (piece.empty()) ++next_;
        return n;
    }
    void Close() override { ++closes; }

private:
    std::size_t next_ = 0;
};

const VersionEndpoint kEndpoint{"ver.test", 8080, "http://ver.test/v.txt", "http://ver.test/news.txt"};

TEST(VersionFetch, SendsOneLineRequestAndDeliversTheTextBeforeTheMarker) {
    ScriptedTransport t;
    t.pieces = {"020204-000\r\nnotes<END>ignored"};
    std::string out = "old";
    // 17 is the byte count before the marker: "020204-000" (10) + CRLF (2) + "notes" (5).
    // Everything after "<END>" is dropped, and the request is "GET ", the URL and CRLF.
    EXPECT_EQ(FetchPage(t, "ver.test", 8080, "http://ver.test/v.txt", out), 17);
    EXPECT_EQ(out, "020204-000\r\nnotes");
    EXPECT_EQ(t.connectedTo, "ver.test:8080");
    EXPECT_EQ(t.sent, "GET http://ver.test/v.txt\r\n");
    EXPECT_EQ(t.closes, 1);
}

TEST(VersionFetch, RepliesInPiecesAndWithoutMarker) {
    // kPageBufferSize - 1 bytes is the longest text accepted; one more byte before the marker, or
    // no marker at all, makes the result -1.
    const std::string big(kPageBufferSize - 1, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool failAtEnd;
        int result;
        std::string out;
    };
    // The marker must be found across read boundaries, and only its first occurrence counts. A
    // close with no marker gives 0 but leaves out untouched, while a receive error gives -1. A NUL
    // cuts the delivered text, so "ab\0cd" yields 2 and "ab".
    const Case cases[] = {
        {"marker split over two reads", {"abc<EN", "D>tail"}, false, 3, "abc"},
        {"marker split after its first byte", {"abc<", "END>"}, false, 3, "abc"},
        {"text after the marker in the same read", {"abc<END>def<END>"}, false, 3, "abc"},
        {"marker at once", {"<END>"}, false, 0, ""},
        {"closed before a marker", {"020205-000"}, false, 0, "unchanged"},
        {"closed at once", {}, false, 0, "unchanged"},
        {"receive error before a marker", {"0202"}, true, -1, "unchanged"},
        {"a NUL ends the delivered text", {std::string("ab\0cd<END>", 10)}, false, 2, "ab"},
        {"longest text the buffer takes", {big, "<END>"}, false, static_cast<int>(big.size()), big},
        {"one byte too long before the marker", {big + "y<END>"}, false, -1, "unchanged"},
        {"oversized without any marker", {big + "12345"}, false, -1, "unchanged"},
    };
    for (const Case& c : cases) {
        ScriptedTransport t;
        t.pieces = c.pieces;
        t.failAtEnd = c.failAtEnd;
        // Seeded with "unchanged" so a case can tell whether FetchPage wrote out at all.
        std::string out = "unchanged";
        EXPECT_EQ(FetchPage(t, "h", 80, "/p", out), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        // Close must happen exactly once on success, on a clean close and on each error.
        EXPECT_EQ(t.closes, 1) << c.name;
    }
}

// A refused connect sends nothing. A failed send returns -1 even though a full page is scripted,
// and out stays empty.
TEST(VersionFetch, ConnectAndSendFailuresGiveMinusOne) {
    ScriptedTransport refused;
    refused.refuse = true;
    std::string out;
    EXPECT_EQ(FetchPage(refused, "h", 80, "/p", out), -1);
    EXPECT_EQ(refused.sent, "");
    ScriptedTransport broken;
    broken.failSend = true;
    broken.pieces = {"020205-000<END>"};
    EXPECT_EQ(FetchPage(broken, "h", 80, "/p", out), -1);
    EXPECT_EQ(out, "");
}

// The cases imply that kOwnVersionCode is release 020204, build 000. A result of 1 means the page
// is not newer and 0 means it is; the release is compared before the build. The text before '-' is
// padded on the left to six digits ("1" becomes "000001"). The build is cut to six digits and
// defaults to "000". The sentence for a newer release writes each digit pair without its leading
// zero, so 030000 becomes 3.0.0.
TEST(VersionCompare, PagesAgainstTheOwnCode) {
    struct Case {
        std::vector<std::string> pieces;
        int result;
        std::string release, build, sentence;
    };
    const std::string newer = "が公開されています。確認してください。";
    const Case cases[] = {
        {{"020204-000<END>"}, 1, "020204", "000", "現在が最新のバージョンです。"},
        {{"020204-001\r\n<END>"}, 0, "020204", "001", "新規バージョン 2.2.4 " + newer},
        {{"030000-000<END>"}, 0, "030000", "000", "新規バージョン 3.0.0 " + newer},
        {{"020205-000<END>"}, 0, "020205", "000", "新規バージョン 2.2.5 " + newer},
        {{"020203-999<END>"}, 1, "020203", "999", "現在が最新のバージョンです。"},  // the release decides first
        {{"020204-1234567<END>"}, 0, "020204", "123456", "新規バージョン 2.2.4 " + newer},  // six build digits at most
        {{"0202<END>"}, 1, "000202", "000", "現在が最新のバージョンです。"},  // short: build 0
        {{"<html>nothing</html>"}, 1, "000000", "000", "現在が最新のバージョンです。"},  // closed without marker
        {{"1<END>"}, 1, "000001", "000", "現在が最新のバージョンです。"},
    };
    for (const Case& c : cases) {
        ScriptedTransport t;
        t.pieces = c.pieces;
        std::string release = "?", build = "?";
        // release and build start as "?" so each case proves that both were overwritten.
        EXPECT_EQ(CompareVersion(t, kEndpoint, kOwnVersionCode, release, build), c.result) << c.pieces[0];
        EXPECT_EQ(release, c.release) << c.pieces[0];
        EXPECT_EQ(build, c.build) << c.pieces[0];
        EXPECT_EQ(t.sent, "GET http://ver.test/v.txt\r\n");
        // A fresh transport is needed because the first fetch consumed the scripted pieces.
        ScriptedTransport again;
        again.pieces = c.pieces;
        std::string sentence;
        EXPECT_EQ(VersionMessage(again, kEndpoint, kOwnVersionCode, sentence), c.result);
        EXPECT_EQ(sentence, c.sentence) << c.pieces[0];
    }
}

// When the fetch fails, all three functions return -1 and leave their output strings as they were.
// VersionCheckReport maps -1 to the failure text with failed set, and 1 to a report that is not
// failed.
TEST(VersionCompare, UnfetchedPageLeavesTheTextsAlone) {
    ScriptedTransport t;
    t.refuse = true;
    std::string release = "r", build = "b", sentence = "kept";
    EXPECT_EQ(CompareVersion(t, kEndpoint, kOwnVersionCode, release, build), -1);
    EXPECT_EQ(release + build, "rb");
    EXPECT_EQ(VersionMessage(t, kEndpoint, kOwnVersionCode, sentence), -1);
    EXPECT_EQ(sentence, "kept");
    EXPECT_EQ(VersionCheckReport(-1, sentence).text, "ﾊﾞｰｼﾞｮﾝﾁｪｯｸに失敗しました。");
    EXPECT_TRUE(VersionCheckReport(-1, sentence).failed);
    EXPECT_FALSE(VersionCheckReport(1, "現在が最新のバージョンです。").failed);
}

// Each startup check adds one row: Content holds the current hour and minute plus the title,
// Subject holds the sentence or the failure text, and Sender stays empty.
TEST(VersionCompare, StartupRowWithTheSentenceOrTheFailure) {
    test::EngineRig rig;
    ScriptedTransport ok;
    ok.pieces = {"020204-001<END>"};
    AddStartupVersionRow(*rig.engine, ok, kEndpoint, kOwnVersionCode);
    ScriptedTransport silent;
    silent.failAtEnd = true;  // a receive that timed out
    AddStartupVersionRow(*rig.engine, silent, kEndpoint, kOwnVersionCode);
    ASSERT_EQ(rig.engine->ResultList.size(), 2u);
    const std::string title = rig.engine->CurrentHourMinute() + "  ﾊﾞｰｼﾞｮﾝ";
    const ReceivedMail& found = rig.engine->ResultList[0];
    EXPECT_EQ(found.Content, title);
    EXPECT_EQ(found.Subject, "新規バージョン 2.2.4 が公開されています。確認してください。");
    EXPECT_EQ(found.Sender, "");
    const ReceivedMail& failed = rig.engine->ResultList[1];
    EXPECT_EQ(failed.Content, title);
    EXPECT_EQ(failed.Subject, "ﾊﾞｰｼﾞｮﾝﾁｪｯｸに失敗しました。");
}

// --- the platform's socket against a server on 127.0.0.1 ---

#ifdef _WIN32
using Socket = SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
#else
using Socket = int;
void CloseSocket(Socket s) { close(s); }
constexpr int kSendFlags = MSG_NOSIGNAL;  // a client that gave up must not end the test process
#endif

// Accepts one connection, reads the request line, then answers with `pieces` (or stays
// silent until the client goes) and closes.
class LocalPageServer {
public:
    // sockaddr_in is zero-filled, so its port is 0 and bind takes a free port; getsockname then
    // reads back the port that was chosen. The backlog of 1 matches the single connection Serve
    // accepts.
    explicit LocalPageServer(std::vector<std::string> pieces, bool silent = false) : pieces_(std::move(pieces)) {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, silent] { Serve(silent); });
    }
    // The join waits for Serve, which blocks in accept, so every server must get one connection
    // before it is destroyed.
    ~LocalPageServer() {
        thread_.join();
        CloseSocket(listener_);
#ifdef _WIN32
        WSACleanup();
#endif
    }
    int port() const { return port_; }
    std::string request;

private:
    void Serve(bool silent) {
        const Socket s = accept(listener_, nullptr, nullptr);
        char buffer[512];
        // Reads until the request line's line feed arrives, or until the client closes or fails.
        while (request.find('\n') == std::string::npos) {
            const int n = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Each piece goes out in its own send, with a 50 ms pause before the next, so reads on the
        // client side see the pieces apart.
        for (const std::string& piece : pieces_) {
            send(s, piece.data(), static_cast<int>(piece.size()), kSendFlags);
            // Lets the client read each piece on its own.
#ifdef _WIN32
            Sleep(50);
#else
            usleep(50000);
#endif
        }
        // Silent: waits for the client to give up and close.
        if (silent)
            while (recv(s, buffer, sizeof buffer, 0) > 0) {
            }
        CloseSocket(s);
    }

    std::vector<std::string> pieces_;
    Socket listener_;
    int port_ = 0;
    std::thread thread_;
};

// 15 = "020205-000" (10) + CRLF (2) + "fix" (3); the marker arrives split across the two sends.
TEST(VersionSocket, FetchesAPageInTwoPiecesFromALocalServer) {
    LocalPageServer server({"020205-000\r\nfix<E", "ND>\r\nafter"});
    std::string out;
    EXPECT_EQ(FetchPage(*MakeVersionTransport(), "127.0.0.1", server.port(), "http://127.0.0.1/v.txt", out), 15);
    EXPECT_EQ(out, "020205-000\r\nfix");
    EXPECT_EQ(server.request, "GET http://127.0.0.1/v.txt\r\n");
}

TEST(VersionSocket, SilentServerAndClosedPortFail) {
    std::string out = "kept";
    {
        // The server sends "0202" and then waits, so the fetch can only end by its time-out with
        // -1.
        LocalPageServer server({"0202"}, true);
        EXPECT_EQ(FetchPage(*MakeVersionTransport(300), "127.0.0.1", server.port(), "/v", out), -1);
    }
    int closedPort;
    {
        // This server exists only to reserve a port. The fetch gives it its one connection so the
        // destructor can join, and once it is destroyed nothing listens on closedPort.
        LocalPageServer server({});
        closedPort = server.port();
        std::string ignored;
        FetchPage(*MakeVersionTransport(), "127.0.0.1", closedPort, "/v", ignored);
    }
    // Connecting to the freed port fails, so the result is -1 and out keeps its text.
    EXPECT_EQ(FetchPage(*MakeVersionTransport(300), "127.0.0.1", closedPort, "/v", out), -1);
    EXPECT_EQ(out, "kept");
}

TEST(VersionSocket, AReplyThatTricklesInEndsAtTheBudget) {
    // Every piece comes well within the step time-out, but the whole reply would take 1.5 s.
    LocalPageServer server(std::vector<std::string>(30, "x"));
    std::string out;
    // 30 pieces with 50 ms gaps take about 1.5 s, while the second argument, 500, caps the whole
    // fetch.
    EXPECT_EQ(FetchPage(*MakeVersionTransport(300, 500), "127.0.0.1", server.port(), "/v", out), -1);
}

// --- the about page ---

TEST(AboutPage, UpdateTextRuns) {
    const std::string head = "2004/05/06 更新情報  ";  // 21 bytes, then position 21 and 22
    ASSERT_EQ(head.size(), 21u);
    struct Case {
        const char* name;
        std::string text;
        std::vector<TextRun> runs;  // after the heading
    };
    // The heading run covers bytes 0–21, is bold at 250 twips and is clipped to shorter texts.
    const TextRun heading = {0, 21, 0, 0, 0, 250, true};
    // The byte positions assume CP932. "NEW" is marked only at byte 22 (red, 230, bold). "ver"
    // anywhere runs red and bold from the 'v' to the line end or text end; in "\nserver down" it
    // covers 25–33. A "・" right after a line feed colours the next ten bytes blue, as with 24–34
    // for "2004/05/01". Scanning resumes after those ten bytes, so a "ver" inside them is skipped,
    // and a dot run is clipped at the text end (37–38).
    const Case cases[] = {
        {"short text", "abc", {}},
        {"NEW at 22", head + " NEW!", {{22, 25, 255, 0, 0, 230, true}}},
        {"NEW elsewhere", head + "NEW at 21", {}},
        {"ver inside a word to the line end", head + "\nserver down\nok", {{25, 33, 255, 0, 0, 180, true}}},
        {"ver at the end of the text", head + "\nriver", {{24, 27, 255, 0, 0, 180, true}}},
        {"dot line: ten bytes after the dot", head + "\n・2004/05/01 ver fixed",
         {{24, 34, 0, 0, 255, 180, false}, {35, 44, 255, 0, 0, 180, true}}},
        {"a ver inside the ten bytes is skipped", head + "\n・0123456ver\n・x",
         {{24, 34, 0, 0, 255, 180, false}, {37, 38, 0, 0, 255, 180, false}}},
        {"ver line followed by a dot line", head + "\nver 2\n・abc", {{22, 27, 255, 0, 0, 180, true}, {30, 33, 0, 0, 255, 180, false}}},
        {"dot not after a line feed", head + " ・abcdefghij", {}},
    };
    for (const Case& c : cases) {
        // runs[0] is always the heading, even for text shorter than it.
        const std::vector<TextRun> runs = UpdateTextRuns(c.text);
        ASSERT_EQ(runs.size(), c.runs.size() + 1) << c.name;
        EXPECT_EQ(runs[0].end, std::min<int>(21, static_cast<int>(c.text.size()))) << c.name;
        EXPECT_TRUE(runs[0].bold && runs[0].twips == heading.twips) << c.name;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const TextRun& a = runs[i + 1];
            const TextRun& e = c.runs[i];
            EXPECT_EQ(std::vector<int>({a.start, a.end, a.r, a.g, a.b, a.twips, a.bold}),
                      std::vector<int>({e.start, e.end, e.r, e.g, e.b, e.twips, e.bold}))
                << c.name << " run " << i;
        }
    }
}

TEST(AboutPage, RichEditPositionsCountCharactersAndLineBreaks) {
    // Bytes: a0 b1 \r2 \n3 あ4–5 い6–7 \n8 ｶ9 x10. CRLF and each double-byte character advance one
    // position, and an offset inside a pair counts the whole character (offset 5 gives 4). A lone
    // LF and a half-width kana advance one each. Offsets past the end clip to 8.
    const std::string text = "ab\r\nあい\nｶx";
    struct Case {
        int offset, position;
    };
    const Case cases[] = {{0, 0}, {2, 2}, {3, 3}, {4, 3}, {6, 4}, {5, 4}, {8, 5}, {9, 6}, {10, 7}, {11, 8}, {99, 8}};
    for (const Case& c : cases) EXPECT_EQ(RichEditPosition(text, c.offset), c.position) << c.offset;
}

TEST(AboutPage, UpdateAreaFollowsTheClientSize) {
    struct Case {
        int w, h, buttonsBottom;
        PageRect r;
    };
    // Normally x=5, y=max(145, buttonsBottom+5), width=w-10 and height=h-y-5 (500×400 gives
    // 490×250; buttonsBottom 180 gives y=185 and height 210). When the height would fall below 1,
    // as at h=150, the fixed {5,145,320,270} is used.
    const Case cases[] = {
        {500, 400, 0, {5, 145, 490, 250}}, {500, 151, 0, {5, 145, 490, 1}},     {500, 150, 0, {5, 145, 320, 270}},
        {0, 0, 0, {5, 145, 320, 270}},     {500, 400, 140, {5, 145, 490, 250}}, {500, 400, 180, {5, 185, 490, 210}},
        {500, 190, 180, {5, 185, 320, 270}},
    };
    for (const Case& c : cases) {
        const PageRect r = UpdateAreaRect(c.w, c.h, c.buttonsBottom);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}), std::vector<int>({c.r.x, c.r.y, c.r.width, c.r.height}))
            << c.w << "x" << c.h;
    }
    EXPECT_EQ(MailLink().target, "MailTo:larkwhistler@example.org");
    EXPECT_EQ(HomePageLink().label, "ホームページ    ： http://larkwhistler.example.org/");
}

}  // namespace
}  // namespace lw
