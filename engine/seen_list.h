// The UIDs already seen on one account: kept in memory while the program runs and in
// the account's seen-mail file ("<SvrName>.dat", one UID a line) between runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "settings/records.h"

namespace lw {

struct SeenEntry {
    std::string Uid;
    bool Present = false;  // listed by the current dialogue, or added by it
};

class SeenList {
public:
    // In the order the UIDs were added.
    const std::vector<SeenEntry>& Entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void ResetPresent();
    // Looks for `uid` as a search from the last entry to the first would: the last
    // matching entry is marked present. False when no entry has that UID.
    bool FindAndMark(std::string_view uid);
    void Append(std::string uid, bool present);
    // Drops the entries not marked present; the others keep their order.
    void Prune();
    void Clear();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void RebuildIndex();

    std::vector<SeenEntry> entries_;
    // UID -> index of its last entry, so that comparing a whole listing costs linear time.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> lastIndex_;
};

// Whether "<svrName>.dat" names a file of its own inside the settings directory on every
// platform: not empty, no path separator, drive colon or other character Windows refuses,
// not "." or "..", not a reserved device name (CON, NUL, COM1, ...), valid CP932.
bool IsValidSeenFileName(std::string_view svrName);
// The seen-mail file of an account, or nothing when its name is not a valid file name.
std::optional<std::filesystem::path> SeenFilePath(const std::filesystem::path& dir, std::string_view svrName);

// Appends the file's UIDs to `list`, not present. Each line loses only its line end (LF,
// or CR LF). 0 done; -1 when the name is not valid or the file cannot be read (the list
// is left as it was).
int LoadSeenList(SeenList& list, const std::filesystem::path& dir, std::string_view svrName);
// Writes every UID with the platform's text line end, whatever its Present flag, replacing
// the file in one step; 0 done; -1 when the name is not valid or the file cannot be written
// (the old file is then untouched).
int SaveSeenList(const SeenList& list, const std::filesystem::path& dir, std::string_view svrName);
// Saves the list of every account in use; the names of the files that could not be written
// (an account name that is no valid file name writes nothing and is no failure).
std::vector<std::string> SaveSeenLists(const SeenList (&lists)[kMaxAccounts], const AccountStore& store,
                                       const std::filesystem::path& dir);

// What names the seen-mail file as Windows' file names do: letters compared without regard
// to case (ASCII, and the full-width Latin, Greek and Cyrillic letters of CP932).
std::string SeenFileKey(std::string_view svrName);
// Groups of two or more accounts in use, by slot in list order, whose names give the same
// seen-mail file; each group in the order of its first slot.
std::vector<std::vector<int>> AccountsSharingSeenFile(const AccountStore& store);

}  // namespace lw
