#include "engine/seen_list.h"

#include <algorithm>

#include "text/encoding.h"
#include "text/files.h"
#include "text/cp932.h"

namespace lw {

void SeenList::ResetPresent() {
    for (SeenEntry& entry : entries_) entry.Present = false;
}

bool SeenList::FindAndMark(std::string_view uid) {
    const auto it = lastIndex_.find(uid);
    if (it == lastIndex_.end()) return false;
    entries_[it->second].Present = true;
    return true;
}

void SeenList::Append(std::string uid, bool present) {
    entries_.push_back({std::move(uid), present});
    lastIndex_[entries_.back().Uid] = entries_.size() - 1;
}

void SeenList::Prune() {
    if (std::erase_if(entries_, [](const SeenEntry& entry) { return !entry.Present; }) > 0) RebuildIndex();
}

void SeenList::Clear() {
    entries_.clear();
    lastIndex_.clear();
}

void SeenList::RebuildIndex() {
    lastIndex_.clear();
    lastIndex_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) lastIndex_[entries_[i].Uid] = i;  // later entries win
}

namespace {

bool IsReservedDeviceName(std::string_view svrName) {
    // Windows maps the part before the first dot, blanks at its end ignored, to the device.
    std::string_view base = svrName.substr(0, svrName.find('.'));
    base = base.substr(0, base.find_last_not_of(' ') + 1);
    const std::string upper = ToUpperSingleByte(base);
    static constexpr std::string_view kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(std::begin(kFixed), std::end(kFixed), upper) != std::end(kFixed)) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

}  // namespace

bool IsValidSeenFileName(std::string_view svrName) {
    if (svrName.empty() || svrName == "." || svrName == ".." || IsReservedDeviceName(svrName)) return false;
    for (std::size_t i = 0; i < svrName.size(); ++i) {
        const auto c = static_cast<unsigned char>(svrName[i]);
        if (IsLeadByte(c)) {
            // A trail byte may be 0x5C or 0x7C: inside a character they are not "\" or "|".
            if (i + 1 >= svrName.size()) return false;
            const auto trail = static_cast<unsigned char>(svrName[++i]);
            if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
            continue;
        }
        if (c < 0x20 || c == 0x80 || c == 0xA0 || c >= 0xFD) return false;
        if (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::filesystem::path> SeenFilePath(const std::filesystem::path& dir, std::string_view svrName) {
    if (!IsValidSeenFileName(svrName)) return std::nullopt;
    std::string name(svrName);
    name += ".dat";
    return SettingsFilePath(dir, name);
}

int LoadSeenList(SeenList& list, const std::filesystem::path& dir, std::string_view svrName) {
    const auto path = SeenFilePath(dir, svrName);
    if (!path) return -1;
    const auto bytes = ReadFileBytes(*path);
    if (!bytes) return -1;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        list.Append(std::string(line), false);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return 0;
}

int SaveSeenList(const SeenList& list, const std::filesystem::path& dir, std::string_view svrName) {
    const auto path = SeenFilePath(dir, svrName);
    if (!path) return -1;
    std::string bytes;
    for (const SeenEntry& entry : list.Entries()) {
        bytes += entry.Uid;
        // A CR ending the UID would read back as part of an LF line end: CR LF keeps it a character.
        if (entry.Uid.ends_with('\r') && kTextLineEnd == "\n") bytes += '\r';
        bytes += kTextLineEnd;  // a text file of the platform, as the files of earlier versions
    }
    return ReplaceFileContents(*path, bytes) ? 0 : -1;
}

std::vector<std::string> SaveSeenLists(const SeenList (&lists)[kMaxAccounts], const AccountStore& store,
                                       const std::filesystem::path& dir) {
    std::vector<std::string> failed;
    for (int a = 0; a < std::clamp(store.SvrCount, 0, kMaxAccounts); ++a) {
        const std::string_view name = store.Accounts[a].SvrName.view();
        if (IsValidSeenFileName(name) && SaveSeenList(lists[a], dir, name) != 0)
            failed.push_back(std::string(name) + ".dat");
    }
    return failed;
}

namespace {

// The lower-case partner of a double-byte capital letter, or 0.
unsigned FullWidthLower(unsigned code) {
    if (code >= 0x8260 && code <= 0x8279) return code - 0x8260 + 0x8281;  // Ａ..Ｚ
    if (code >= 0x839F && code <= 0x83B6) return code - 0x839F + 0x83BF;  // Α..Ω
    if (code >= 0x8440 && code <= 0x8460) {                               // А..Я; 0x847F is no character
        const unsigned lower = code - 0x8440 + 0x8470;
        return lower >= 0x847F ? lower + 1 : lower;
    }
    return 0;
}

}  // namespace

std::string SeenFileKey(std::string_view svrName) {
    std::string key = ToLowerSingleByte(svrName);
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (!IsLeadByte(static_cast<unsigned char>(key[i])) || i + 1 >= key.size()) continue;
        const unsigned code = static_cast<unsigned char>(key[i]) << 8 | static_cast<unsigned char>(key[i + 1]);
        if (const unsigned lower = FullWidthLower(code)) {
            key[i] = static_cast<char>(lower >> 8);
            key[i + 1] = static_cast<char>(lower & 0xFF);
        }
        ++i;
    }
    return key;
}

std::vector<std::vector<int>> AccountsSharingSeenFile(const AccountStore& store) {
    std::vector<std::vector<int>> groups;
    std::unordered_map<std::string, std::size_t> groupOfKey;
    const int count = std::clamp(store.SvrCount, 0, kMaxAccounts);
    std::vector<std::vector<int>> byKey;
    for (int a = 0; a < count; ++a) {
        const std::string_view name = store.Accounts[a].SvrName.view();
        if (!IsValidSeenFileName(name)) continue;  // no file at all, so nothing is shared
        auto [it, added] = groupOfKey.try_emplace(SeenFileKey(name), byKey.size());
        if (added) byKey.emplace_back();
        byKey[it->second].push_back(a);
    }
    for (auto& group : byKey)
        if (group.size() > 1) groups.push_back(std::move(group));
    return groups;
}

}  // namespace lw
