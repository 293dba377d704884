#include "settings/ini_file.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "text/cp932.h"
#include "text/encoding.h"
#include "text/files.h"

namespace lw {

namespace {

// 0x1A is the end-of-file mark some old editors leave behind.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

// Blanks are never trail bytes of double-byte characters, so a byte-wise trim is safe.
std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

std::string_view UpToLineEnd(std::string_view s) {
    auto end = s.find_first_of("\r\n");
    return end == std::string_view::npos ? s : s.substr(0, end);
}

constexpr bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Byte width of the character at `i`: a lead byte followed by a trail byte makes two.
std::size_t CharWidth(std::string_view s, std::size_t i) {
    return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                   IsTrailByte(static_cast<unsigned char>(s[i + 1]))
               ? 2
               : 1;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letters compare without case; bytes of double-byte characters compare exactly.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t w = CharWidth(a, i);
        if (w == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
        i += w;
    }
    return true;
}

// The name with its single-byte ASCII letters upper-cased, for look-ups.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); i += CharWidth(folded, i)) folded[i] = AsciiUpper(folded[i]);
    return folded;
}

// Position of the last ']' that is a character of its own, not a trail byte.
std::size_t FindClosingBracket(std::string_view line) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 1; i < line.size(); i += CharWidth(line, i))
        if (line[i] == ']') found = i;
    return found;
}

// The name between a header's brackets without its surrounding blanks, except a blank that
// follows a lone lead byte: written back without it, the ']' would read as that byte's trail.
std::string_view SectionName(std::string_view inner) {
    std::string_view name = Trim(inner);
    std::size_t last = 0;
    for (std::size_t i = 0; i < name.size(); i += CharWidth(name, i)) last = i;
    // A lone lead byte cannot end `inner` itself (its ']' would then be a trail byte), so the
    // trim took at least one byte after it.
    if (!name.empty() && last == name.size() - 1 && IsLeadByte(static_cast<unsigned char>(name.back())))
        name = std::string_view(name.data(), name.size() + 1);
    return name;
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes) {
    IniFile doc;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = Trim(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;

        if (line.front() == '[') {
            std::size_t close = FindClosingBracket(line);
            if (close != std::string_view::npos) {
                doc.AddSection(SectionName(line.substr(1, close - 1)));
                continue;
            }
        }
        Entry entry;
        std::size_t eq = line.front() == ';' ? std::string_view::npos : line.find('=');
        if (eq == std::string_view::npos) {
            entry.name = std::string(line);
        } else {
            entry.name = std::string(Trim(line.substr(0, eq)));
            entry.value = std::string(Trim(line.substr(eq + 1)));
            entry.isKey = true;
        }
        (doc.sections_.empty() ? doc.preamble_ : doc.sections_.back().entries).push_back(std::move(entry));
    }
    return doc;
}

std::string IniFile::Serialize() const {
    std::string out;
    auto put = [&out](const Entry& e) {
        out += e.name;
        if (e.isKey) {
            out += '=';
            out += e.value;
        }
        out += "\r\n";
    };
    for (const Entry& e : preamble_) put(e);
    for (const Section& s : sections_) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Entry& e : s.entries) put(e);
    }
    return out;
}

IniFile::Section& IniFile::AddSection(std::string_view name) {
    // Keyed without the blank SectionName may keep, as look-ups trim the name they are given.
    firstSection_.try_emplace(FoldName(Trim(name)), sections_.size());
    return sections_.emplace_back(Section{std::string(name), {}});
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    auto found = firstSection_.find(FoldName(Trim(name)));
    return found == firstSection_.end() ? nullptr : &sections_[found->second];
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Entry* IniFile::FindKey(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return nullptr;
    key = Trim(key);
    for (const Entry& e : s->entries)
        if (e.isKey && NamesEqual(e.name, key)) return &e;
    return nullptr;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback,
                               std::size_t bufferSize) const {
    std::string_view value = fallback;
    if (const Entry* e = FindKey(section, key)) {
        value = e->value;
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
    }
    value = UpToNul(value);
    if (bufferSize == 0) return {};
    return std::string(value.substr(0, PrefixAtCharBoundary(value, bufferSize - 1)));
}

std::int32_t IniFile::GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const {
    // GetPrivateProfileInt reads the value into 30 characters: digits beyond them do not count.
    std::string value = GetString(section, key, {}, 30);
    return value.empty() ? fallback : ParseProfileInt(value);
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        if (!s.name.empty()) names.push_back(s.name);
    return names;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(UpToLineEnd(section));
    key = Trim(UpToLineEnd(key));
    value = TrimLeft(UpToLineEnd(value));

    Section* target = FindSection(section);
    if (target == nullptr) target = &AddSection(section);
    for (Entry& e : target->entries) {
        if (e.isKey && NamesEqual(e.name, key)) {
            e.value = std::string(value);
            return;
        }
    }
    target->entries.push_back(Entry{std::string(key), std::string(value), true});
}

void IniFile::SetInt(std::string_view section, std::string_view key, std::int32_t value) {
    Set(section, key, std::to_string(value));
}

void IniFile::SetText(std::string_view section, std::string_view key, std::string_view text) {
    text = UpToNul(UpToLineEnd(text));
    const bool quote = !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()) ||
                                         (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                                          text.back() == text.front()));
    if (quote)
        Set(section, key, "\"" + std::string(text) + "\"");
    else
        Set(section, key, text);
}

bool FitsOnOneIniLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::int32_t ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kMax + 1) magnitude = kMax + 1;  // beyond either limit: stop growing
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax) return static_cast<std::int32_t>(kMax);
    if (value < kMin) return static_cast<std::int32_t>(kMin);
    return static_cast<std::int32_t>(value);
}

namespace {

// One character of the first plane.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8; a character beyond the first plane becomes '?', a surrogate without
// its partner U+FFFD, an odd last byte is dropped.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = '?';  // CP932 has no character beyond the first plane
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::optional<IniFile> ReadIniFile(const std::filesystem::path& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return IniFile::Parse(IniBytesAsCp932(*bytes));
}

}  // namespace

std::string IniBytesAsCp932(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return Utf8ToCp932(Utf16BytesToUtf8(bytes.substr(2), false));
    if (bytes.starts_with("\xFE\xFF")) return Utf8ToCp932(Utf16BytesToUtf8(bytes.substr(2), true));
    if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToCp932(bytes.substr(3));
    return std::string(bytes);
}

std::int32_t ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char prefix = text[i + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) i += 2;
    }
    std::uint32_t total = 0;  // unsigned: the wrap-around is defined
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'a' && c <= 'z' ? static_cast<unsigned>(c - 'a' + 10)
                               : c >= 'A' && c <= 'Z' ? static_cast<unsigned>(c - 'A' + 10)
                                                      : 99;
        if (digit >= base) break;
        total = total * base + digit;
    }
    if (negative) total = 0u - total;
    return static_cast<std::int32_t>(total);
}

IniFile ReadIniWithBackup(const std::filesystem::path& path) {
    std::optional<IniFile> backup = ReadIniFile(WithSuffix(path, "_bak"));
    if (backup && !backup->SectionNames().empty()) return std::move(*backup);
    return ReadIniFile(path).value_or(IniFile());
}

bool WriteIniWithBackup(const std::filesystem::path& path, const IniFile& doc) {
    const std::filesystem::path backup = WithSuffix(path, "_bak");
    if (FileExists(backup)) {
        // Loading read the backup when it had sections: make it the file, so that the
        // backup can go and a failure below still leaves what loading showed.
        std::optional<IniFile> old = ReadIniFile(backup);
        if (old && !old->SectionNames().empty()) {
            if (!ReplaceFileWith(backup, path)) return false;
        } else if (!RemoveFile(backup)) {
            return false;
        }
    }
    if (doc.empty()) {
        RemoveFile(path);
        return !FileExists(path);
    }
    return ReplaceFileContents(path, doc.Serialize());
}

}  // namespace lw
