#include "engine/seen_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "text/encoding.h"
#include "text/files.h"
#include "text/cp932.h"

namespace lw {

namespace {

constexpr std::size_t kMinSlots = 8;

// The fewest slots, a power of two, that keep `entries` entries at most half full.
std::size_t SlotsFor(std::size_t entries) { return std::bit_ceil(std::max(kMinSlots, 2 * entries)); }

}  // namespace

std::size_t SeenList::FirstSlot(std::string_view uid) const {
    // The product's top bits pick the slot, so a hash with weak low bits still spreads.
    const std::uint64_t hash = std::hash<std::string_view>{}(uid);
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15u) >> std::countl_zero(std::uint64_t{slots_.size() - 1}));
}

std::size_t SeenList::SlotFrom(std::string_view uid, std::size_t slot) const {
    const std::size_t mask = slots_.size() - 1;
    for (;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == kNoEntry || Uid(entry) == uid) return slot;
    }
}

void SeenList::RebuildTable(std::size_t slots) {
    slots_ = std::vector<std::uint32_t>(slots, kNoEntry);
    for (Record& record : records_) record.superseded = 0;
    IndexFrom(0);
}

void SeenList::IndexFrom(std::size_t first) {
    // Once the table outgrows the cache each entry waits for its slot to come from memory:
    // the slots of the next few entries are fetched meanwhile.
    constexpr std::size_t kAhead = 8;
    std::size_t ahead[kAhead];
    const std::size_t count = records_.size();
    for (std::size_t i = first; i < count && i < first + kAhead; ++i) {
        ahead[i % kAhead] = FirstSlot(Uid(i));
        __builtin_prefetch(&slots_[ahead[i % kAhead]]);
    }
    for (std::size_t i = first; i < count; ++i) {
        const std::size_t slot = SlotFrom(Uid(i), ahead[i % kAhead]);
        if (slots_[slot] != kNoEntry) records_[slots_[slot]].superseded = 1;  // the later entry wins
        slots_[slot] = static_cast<std::uint32_t>(i);
        if (i + kAhead < count) {
            ahead[i % kAhead] = FirstSlot(Uid(i + kAhead));
            __builtin_prefetch(&slots_[ahead[i % kAhead]]);
        }
    }
}

void SeenList::ResetPresent() {
    for (Record& record : records_) record.present = 0;
}

bool SeenList::FindAndMark(std::string_view uid) {
    std::size_t entry = next_;
    if (entry >= records_.size() || records_[entry].superseded || Uid(entry) != uid) {
        if (slots_.empty()) return false;
        entry = slots_[SlotOf(uid)];
        if (entry == kNoEntry) return false;
    }
    records_[entry].present = 1;
    next_ = entry + 1;
    return true;
}

bool SeenList::Append(std::string_view uid, bool present) {
    if (records_.size() >= kMaxEntries || uid.size() > kMaxBytes - block_.size()) return false;
    const std::size_t entry = records_.size();
    if (2 * (entry + 1) > slots_.size()) RebuildTable(SlotsFor(entry + 1));
    const std::size_t offset = block_.size();
    block_.append(uid);  // `uid` may lie in the block itself: not used after this
    records_.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(block_.size() - offset),
                        present ? 1u : 0u, 0});
    const std::size_t slot = SlotOf(Uid(entry));
    if (slots_[slot] != kNoEntry) records_[slots_[slot]].superseded = 1;
    slots_[slot] = static_cast<std::uint32_t>(entry);
    return true;
}

bool SeenList::Reserve(std::size_t entries, std::size_t bytes) {
    if (entries > kMaxEntries - records_.size() || bytes > kMaxBytes - block_.size()) return false;
    block_.reserve(block_.size() + bytes);
    records_.reserve(records_.size() + entries);
    if (const std::size_t slots = SlotsFor(records_.size() + entries); slots > slots_.size()) RebuildTable(slots);
    return true;
}

bool SeenList::AppendLines(std::string_view text) {
    // Counted first, so that the list grows once; no UID is longer than its line.
    const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t lines = lineFeeds + (text.empty() || text.back() == '\n' ? 0 : 1);
    if (!Reserve(lines, text.size() - lineFeeds)) return false;
    const std::size_t first = records_.size();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        records_.push_back({static_cast<std::uint32_t>(block_.size()), static_cast<std::uint32_t>(line.size()), 0, 0});
        block_.append(line);
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    IndexFrom(first);
    return true;
}

void SeenList::Prune() {
    std::size_t kept = 0;
    std::size_t bytes = 0;
    for (Record record : records_) {
        if (!record.present) continue;
        // Kept UIDs only move towards the start, so each lands before the next is read.
        if (record.offset != bytes) {
            std::memmove(block_.data() + bytes, block_.data() + record.offset, record.length);
            record.offset = static_cast<std::uint32_t>(bytes);
        }
        bytes += record.length;
        records_[kept++] = record;
    }
    if (kept == records_.size()) return;
    records_.resize(kept);
    block_.resize(bytes);
    RebuildTable(SlotsFor(kept));
}

void SeenList::Clear() {
    std::string().swap(block_);
    std::vector<Record>().swap(records_);
    std::vector<std::uint32_t>().swap(slots_);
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
    return list.AppendLines(*bytes) ? 0 : -1;
}

int SaveSeenList(const SeenList& list, const std::filesystem::path& dir, std::string_view svrName) {
    const auto path = SeenFilePath(dir, svrName);
    if (!path) return -1;
    std::size_t size = 0;
    for (std::size_t i = 0; i < list.size(); ++i) size += list.Uid(i).size() + kTextLineEnd.size() + 1;
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string_view uid = list.Uid(i);
        bytes += uid;
        // A CR ending the UID would read back as part of an LF line end: CR LF keeps it a character.
        if (uid.ends_with('\r') && kTextLineEnd == "\n") bytes += '\r';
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
