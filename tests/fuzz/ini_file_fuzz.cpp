// The INI reader and writer on arbitrary bytes. Read as a file: every look-up fits its buffer,
// and the file written from the document is stable (read and written again, the same bytes).
// Read as texts, one a line, written with SetText as the stores write theirs: the written
// file gives every text back exactly.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using lw::IniFile;

constexpr std::size_t kMaxNames = 16;  // names of each kind asked about, so one input stays fast
constexpr std::size_t kMaxTexts = 64;
constexpr std::size_t kWholeValue = 1 << 20;

std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        lines.push_back(bytes.substr(0, lf));
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

void CheckAsFile(std::string_view in, const std::vector<std::string_view>& lines) {
    const IniFile doc = IniFile::Parse(in);
    const std::string file = doc.Serialize();
    lw::fuzz::CheckEqual(IniFile::Parse(file).Serialize(), file, "a written file does not write back the same");

    // Section and key names as the input spells them (case and blanks as written).
    std::vector<std::string_view> sections, keys;
    for (std::string_view line : lines) {
        if (!line.empty() && line.front() == '[') {
            if (std::size_t close = line.rfind(']'); close != std::string_view::npos && sections.size() < kMaxNames)
                sections.push_back(line.substr(1, close - 1));
        } else if (std::size_t eq = line.find('='); eq != std::string_view::npos && keys.size() < kMaxNames) {
            keys.push_back(line.substr(0, eq));
        }
    }
    for (std::string_view section : sections) {
        for (std::string_view key : keys) {
            // The largest read buffer of the stores, and one small enough to cut most values.
            for (std::size_t buffer : {std::size_t{261}, std::size_t{4}}) {
                const std::string got = doc.GetString(section, key, "<none>", buffer);
                lw::fuzz::Check(got.size() < buffer, "a value does not fit the read buffer");
                lw::fuzz::Check(got.find('\0') == std::string::npos, "a value holds a NUL");
            }
            doc.GetInt(section, key, 7);
        }
    }
}

void CheckAsTexts(const std::vector<std::string_view>& lines) {
    // Names as the stores use them: fixed ASCII words, some written more than once.
    IniFile doc;
    std::map<std::pair<std::string, std::string>, std::string_view> last;
    for (std::size_t n = 0; n < lines.size() && n < kMaxTexts; ++n) {
        std::string section = "S" + std::to_string(n % 3), key = "K" + std::to_string(n % 7);
        doc.SetText(section, key, lines[n]);
        last[{section, key}] = lines[n];
    }
    const std::string file = doc.Serialize();
    const IniFile reread = IniFile::Parse(file);
    for (const auto& [name, text] : last) {
        // A text reads back up to its first line end (it was one line) and NUL (a C string).
        std::string_view want = text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3)));
        lw::fuzz::CheckEqual(reread.GetString(name.first, name.second, "<none>", kWholeValue), want,
                             "a text did not read back from the written file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = Lines(in);
    CheckAsFile(in, lines);
    CheckAsTexts(lines);
    return 0;
}
