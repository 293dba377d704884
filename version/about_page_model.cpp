/*
 * Computes, without any window code, what the about page shows: the two link labels and targets,
 * where the rich-text area goes, and which byte ranges of the fetched update text get which
 * format. It also maps those byte offsets to rich-edit character positions and builds the message
 * of the version-check button. UpdateTextRuns works on CP932 bytes, so its offsets must pass
 * through RichEditPosition before they select anything in the rich edit.
 */
#include "version/about_page_model.h"

#include <algorithm>

#include "version/version_check.h"

namespace lw {
namespace {

constexpr TextRun Run(int start, int end, unsigned char r, unsigned char g, unsigned char b, int twips, bool bold) {
    return {start, end, r, g, b, twips, bold};
}

// These are the CP932 lead-byte ranges: a byte in them starts a two-byte character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

AboutLink HomePageLink() {
    return {"ホームページ    ： " + std::string(kHomePageAddress), std::string(kHomePageAddress)};
}

AboutLink MailLink() {
    // The label shows the bare address, while the target adds the scheme so that opening it
    // through the shell starts a message.
    return {"メールアドレス   ： " + std::string(kMailAddress), "MailTo:" + std::string(kMailAddress)};
}

PageRect UpdateAreaRect(int clientWidth, int clientHeight, int buttonsBottom) {
    // Example: with buttonsBottom 160, top becomes 165, and a 330 x 300 client gives {5, 165, 320,
    // 130}.
    const int top = std::max(145, buttonsBottom + 5);
    if (clientHeight >= top + 6) return {5, top, clientWidth - 10, clientHeight - top - 5};
    // A client too short for the area keeps a fixed 320 x 270 size below top.
    return {5, top, 320, 270};
}

std::vector<TextRun> UpdateTextRuns(std::string_view text) {
    const int length = static_cast<int>(text.size());
    auto cut = [length](int at) { return std::min(at, length); };
    std::vector<TextRun> runs;
    runs.push_back(Run(0, cut(21), 0, 0, 0, 250, true));
    if (text.substr(std::min<std::size_t>(22, text.size()), 3) == "NEW") runs.push_back(Run(22, 25, 255, 0, 0, 230, true));
    int i = 0;
    while (i < length) {
        // A line feed followed by the two-byte "・" colours the ten bytes after that mark. For
        // example, a feed at 40 gives the run [43, 53), and scanning resumes at 53.
        if (text[static_cast<std::size_t>(i)] == '\n' && text.substr(static_cast<std::size_t>(i) + 1, 2) == "・") {
            runs.push_back(Run(cut(i + 3), cut(i + 13), 0, 0, 255, 180, false));
            i += 13;
        } else if (text.substr(static_cast<std::size_t>(i), 3) == "ver") {
            const std::size_t feed = text.find('\n', static_cast<std::size_t>(i));
            const int end = feed == std::string_view::npos ? length : static_cast<int>(feed);
            runs.push_back(Run(i, end, 255, 0, 0, 180, true));
            // The line feed itself is looked at next: the following line may be a "・" line.
            i = end;
        } else {
            ++i;
        }
    }
    return runs;
}

int RichEditPosition(std::string_view text, int offset) {
    int position = 0;
    std::size_t i = 0;
    // Each step consumes a CR LF pair, a lead byte with its trail byte, or a single byte, and
    // counts one position. Example: for bytes lead, trail, 'b', offset 1 lies inside the first
    // character, so the loop steps to 2 and returns 1, a position after that character.
    while (i < text.size() && static_cast<int>(i) < offset) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            i += 2;
        else
            i += IsLeadByte(c) && i + 1 < text.size() ? 2 : 1;
        ++position;
    }
    return position;
}

CheckReport VersionCheckReport(int result, std::string_view sentence) {
    // A negative result shows the failure text and ignores the sentence.
    if (result < 0) return {std::string(kVersionCheckFailed), true};
    return {std::string(sentence), false};
}

}  // namespace lw
