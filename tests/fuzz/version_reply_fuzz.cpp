// The version check's reply from an arbitrary peer: the page is taken up to its end marker
// whatever the sizes of the reads, the published code is compared without reading beyond the
// text, and the about page's formats of the text stay inside it.
//
// Input: one byte for the peer's behaviour (low 7 bits: read size 1 + 2n; top bit: the reply
// ends in a receive error instead of a close), then the bytes the peer sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "version/about_page_model.h"
#include "version/version_check.h"

namespace {

using namespace lw;

class ScriptedPeer : public VersionTransport {
public:
    ScriptedPeer(std::string_view reply, int readSize, bool endWithError)
        : reply_(reply), readSize_(readSize), endWithError_(endWithError) {}

    int Connect(std::string_view, int) override { return 0; }
    int Send(std::string_view) override { return 0; }
    int Receive(char* buffer, int size) override {
        if (pos_ == reply_.size()) return endWithError_ ? -1 : 0;
        const std::size_t n = std::min({reply_.size() - pos_, static_cast<std::size_t>(readSize_),
                                        static_cast<std::size_t>(size)});
        std::memcpy(buffer, reply_.data() + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }
    void Close() override {}

private:
    std::string_view reply_;
    std::size_t pos_ = 0;
    int readSize_;
    bool endWithError_;
};

// What FetchPage promises for a reply: the text before a marker that starts within the
// caller's buffer, cut at a NUL; without one, 0 when the peer closes in time, else -1.
int ExpectedFetch(std::string_view reply, bool endWithError, std::string& text) {
    const std::size_t marker = reply.find(kPageEndMarker);
    if (marker != std::string_view::npos && marker < kPageBufferSize) {
        text = std::string(reply.substr(0, std::min(marker, reply.find('\0'))));
        return static_cast<int>(text.size());
    }
    // Without a marker that fits, the reply is too long once a marker could no longer fit.
    if (reply.size() > kPageBufferSize - 1 + kPageEndMarker.size() - 1 || endWithError) return -1;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int readSize = 1 + 2 * (data[0] & 0x7F);
    const bool endWithError = (data[0] & 0x80) != 0;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    ScriptedPeer peer(reply, readSize, endWithError);
    std::string page = "<untouched>";
    const int result = FetchPage(peer, "version.example", 80, "/page", page);
    std::string want = "<untouched>";
    const int wanted = ExpectedFetch(reply, endWithError, want);
    fuzz::Check(result == wanted, "FetchPage gave another result than its reply calls for");
    fuzz::CheckEqual(page, want, "FetchPage gave another text than its reply calls for");
    if (result < 0) return 0;

    // The published code against our own: one of the two is never newer than the other.
    std::string release, build, ownRelease, ownBuild;
    const int theirs = CompareVersionCodes(page, kOwnVersionCode, release, build);
    const int ours = CompareVersionCodes(kOwnVersionCode, page, ownRelease, ownBuild);
    fuzz::Check(theirs == 1 || ours == 1, "each code is newer than the other");
    fuzz::Check(!VersionSentence(theirs, release).empty(), "no sentence for a comparison");
    fuzz::Check(CompareVersionCodes(page, page, ownRelease, ownBuild) == 1, "a code is newer than itself");

    // The update information as the about page formats it.
    const int length = static_cast<int>(page.size());
    for (const TextRun& run : UpdateTextRuns(page)) {
        fuzz::Check(run.start >= 0 && run.start <= run.end && run.end <= length, "a format run outside the text");
        const int start = RichEditPosition(page, run.start), end = RichEditPosition(page, run.end);
        fuzz::Check(start <= end && end <= RichEditPosition(page, length), "rich edit positions out of order");
    }
    return 0;
}
