// What the about page shows and how: link texts, the rich-text area's place, the formats of
// the fetched update information, and the texts of the version-check button.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lw {

inline constexpr std::string_view kHomePageAddress = "http://larkwhistler.example.org/";
inline constexpr std::string_view kMailAddress = "larkwhistler@example.org";

// The label of static 1061 or 1062 and the target opened by a click on it.
struct AboutLink {
    std::string label;
    std::string target;
};
AboutLink HomePageLink();
AboutLink MailLink();

struct PageRect {
    int x, y, width, height;
};
// The rich-text area on a page of this client size. It starts at 145 pixels, or lower when a
// large dialog font puts the buttons' bottom edge (`buttonsBottom`) there, so that it never
// covers them.
PageRect UpdateAreaRect(int clientWidth, int clientHeight, int buttonsBottom = 0);

// One character format applied to the byte range [start, end) of the fetched text.
struct TextRun {
    int start, end;
    unsigned char r, g, b;
    int twips;
    bool bold;
};
inline constexpr TextRun kDefaultRunFormat = {0, 0, 0, 0, 0, 200, false};

// The formats of the update information in the order they are applied, ranges cut to the text.
std::vector<TextRun> UpdateTextRuns(std::string_view text);

// The position in a rich edit holding `text` (CP932) of byte offset `offset`: a double-byte
// character and a CR LF pair each count one. An offset inside a character lies after it.
int RichEditPosition(std::string_view text, int offset);

// The message box of the version-check button: its text and whether it reports a failure.
struct CheckReport {
    std::string text;
    bool failed;
};
CheckReport VersionCheckReport(int result, std::string_view sentence);

}  // namespace lw
