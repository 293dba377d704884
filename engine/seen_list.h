// The UIDs already seen on one account: kept in memory while the program runs and in
// the account's seen-mail file ("<SvrName>.dat", one UID a line) between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/records.h"

namespace lw {

// A UID may hold any byte but LF, and may be empty. The UIDs lie back to back in one block,
// and a table of entry numbers finds the last entry of a UID, so that comparing a whole
// listing costs linear time and a UID costs a few bytes beside its own.
class SeenList {
public:
    // Room for 1 GiB of UIDs and 2^31 - 1 entries: far beyond what a mailbox lists.
    static constexpr std::size_t kMaxBytes = 0x3FFFFFFF;
    static constexpr std::size_t kMaxEntries = 0x7FFFFFFF;

    // Entry `i` (below size()), in the order the UIDs were added. A view stays valid until
    // the list next changes, present flags aside.
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    std::string_view Uid(std::size_t i) const { return {block_.data() + records_[i].offset, records_[i].length}; }
    // Listed by the current dialogue, or added by it.
    bool Present(std::size_t i) const { return records_[i].present != 0; }

    void ResetPresent();
    // Looks for `uid` as a search from the last entry to the first would: the last
    // matching entry is marked present. False when no entry has that UID.
    bool FindAndMark(std::string_view uid);
    // The new entry is the one found for its UID from now on. False, adding nothing, when
    // the list is full.
    bool Append(std::string_view uid, bool present);
    // Makes room for `entries` more entries holding `bytes` bytes of UIDs in all, so that
    // appending them allocates nothing. False, changing nothing, when they would not fit.
    bool Reserve(std::size_t entries, std::size_t bytes);
    // Appends each line of `text` as an entry, not present: a line loses its line end (LF, or
    // CR LF), and the last one needs none. False, adding nothing, when they would not fit.
    bool AppendLines(std::string_view text);
    // Drops the entries not marked present; the others keep their order.
    void Prune();
    // Empties the list and frees its memory.
    void Clear();

private:
    struct Record {
        std::uint32_t offset;
        std::uint32_t length : 30;
        std::uint32_t present : 1;
        std::uint32_t superseded : 1;  // a later entry has the same UID
    };
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

    // Where the search for `uid` starts.
    std::size_t FirstSlot(std::string_view uid) const;
    // The slot holding the entry of `uid`, or the free slot where it would go, searching from `slot`.
    std::size_t SlotFrom(std::string_view uid, std::size_t slot) const;
    std::size_t SlotOf(std::string_view uid) const { return SlotFrom(uid, FirstSlot(uid)); }
    // Enters the entries from `first` on into the table, later ones winning.
    void IndexFrom(std::size_t first);
    // A table of `slots` slots (a power of two) filled from the entries, later ones winning.
    void RebuildTable(std::size_t slots);

    std::string block_;
    std::vector<Record> records_;
    // Open addressing with linear probing; each used slot holds the number of the last entry
    // of its UID. Kept at most half full.
    std::vector<std::uint32_t> slots_;
    // The entry after the one last found. A listing mostly comes in the order the list was
    // saved in, so this is tried before the table, whose slots are scattered over memory.
    std::size_t next_ = 0;
};

// Whether "<svrName>.dat" names a file of its own inside the settings directory on every
// platform: not empty, no path separator, drive colon or other character Windows refuses,
// not "." or "..", not a reserved device name (CON, NUL, COM1, ...), valid CP932.
bool IsValidSeenFileName(std::string_view svrName);
// The seen-mail file of an account, or nothing when its name is not a valid file name.
std::optional<std::filesystem::path> SeenFilePath(const std::filesystem::path& dir, std::string_view svrName);

// Appends the file's UIDs to `list`, not present. Each line loses only its line end (LF,
// or CR LF). 0 done; -1 when the name is not valid, the file cannot be read or the list
// has no room for its UIDs (the list is then left as it was).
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
