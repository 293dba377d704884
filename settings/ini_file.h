// An INI document whose files are interchangeable with those of the Windows
// private-profile functions: "[Section]" and "key=value" lines, CR LF line ends,
// CP932 bytes kept exactly, names compared without regard to ASCII case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lw {

// The read buffer the stores use for a text value: it holds 259 bytes and the NUL.
constexpr std::size_t kProfileBufferSize = 260;

class IniFile {
public:
    // Never fails: lines that are neither a section header nor a key line are kept
    // as they are (comments) and take no part in look-ups.
    static IniFile Parse(std::string_view bytes);
    // "[Section]\r\n" then "key=value\r\n" for each key, no blank lines.
    std::string Serialize() const;

    // The value of the first matching key of the first matching section, as a read
    // into a buffer of `bufferSize` bytes returns it: a matching pair of enclosing
    // quotes removed, cut before the first NUL and to at most bufferSize-1 bytes
    // on a character boundary. `fallback` when the key is missing.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {},
                          std::size_t bufferSize = kProfileBufferSize) const;
    // `fallback` when the key is missing or its value is empty; otherwise the
    // number at the start of the value as the Windows profile functions read it
    // (ParseProfileInt).
    std::int32_t GetInt(std::string_view section, std::string_view key, std::int32_t fallback) const;
    // Names of the sections in file order, the unnamed ones left out.
    std::vector<std::string> SectionNames() const;

    // Updates the first matching key in place, or appends the key at the end of the
    // first matching section, or appends a new section at the end of the document.
    // Names lose their surrounding blanks and the value its leading blanks; a name
    // or value is cut at its first line end, so one call never writes two lines.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, std::int32_t value);
    // Set for a text that must read back exactly, up to its first line end or NUL (as a reader
    // of C strings sees it): one that starts or ends with a blank, or is itself enclosed in
    // quotes, is written inside double quotes, which GetString and the Windows functions alike
    // remove again.
    void SetText(std::string_view section, std::string_view key, std::string_view text);

    bool empty() const { return sections_.empty() && preamble_.empty(); }

private:
    struct Entry {
        std::string name;   // the key, or the whole line of a comment
        std::string value;
        bool isKey = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Entry* FindKey(std::string_view section, std::string_view key) const;
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    Section& AddSection(std::string_view name);

    std::vector<Entry> preamble_;  // lines before the first section: kept, never looked up
    std::vector<Section> sections_;
    // Case-folded name -> index of the first section of that name.
    std::unordered_map<std::string, std::size_t> firstSection_;
};

// atoi without its undefined overflow: leading blanks, an optional sign, decimal
// digits up to the first other byte; 0 when there are no digits; saturates at the
// limits of int32.
std::int32_t ParseLeadingInt(std::string_view text);

// A number as GetPrivateProfileInt reads it: control characters and blanks skipped, an
// optional sign, "0x", "0o" or "0b" (lower case) choosing base 16, 8 or 2, the digits of
// that base up to the first other byte; the value wraps around modulo 2^32 as Windows'
// does, so a file means the same number to both.
std::int32_t ParseProfileInt(std::string_view text);

// Whether SetText can store `text` so that it reads back whole: no CR, LF or NUL in it.
bool FitsOnOneIniLine(std::string_view text);

// The bytes of a settings file as CP932 text. A file saved as UTF-16 or as UTF-8 with its
// byte order mark (as Notepad saves "Unicode" and "UTF-8") is converted, as the Windows
// profile functions read such files too; any other file is CP932 already.
std::string IniBytesAsCp932(std::string_view bytes);

// Reads a settings file. Older versions saved by moving the file to "<name>_bak" and
// writing it anew: a "_bak" with sections beside it means such a save was cut off, and
// the "_bak" holds the last complete settings, so it is what is read.
IniFile ReadIniWithBackup(const std::filesystem::path& path);

// Replaces the file with `doc` in one step (ReplaceFileContents). A "_bak" of an older
// version's interrupted save first takes the file's place, so a failure later still
// leaves the settings that loading showed. An empty `doc` leaves no file at all. True
// when the file now holds `doc`; false leaves the previous content readable.
bool WriteIniWithBackup(const std::filesystem::path& path, const IniFile& doc);

}  // namespace lw
