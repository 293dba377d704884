// The seen-mail file from arbitrary bytes: a file name made from an account name stays in the
// settings folder, the UIDs loaded are saved and load back the same (CR LF, a last line
// without its line end, stray CRs), and marking and pruning keep the last entry of each UID.
//
// Input: the account name up to the first LF, then the file's content.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/seen_list.h"
#include "text/fixed_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace lw;

fuzz::ScratchDir scratch("seen");

constexpr std::string_view kPlainName = "account";

std::vector<std::string> Uids(const SeenList& list) {
    std::vector<std::string> uids;
    for (std::size_t i = 0; i < list.size(); ++i) uids.emplace_back(list.Uid(i));
    return uids;
}

// Each UID with its length before it, so that no two lists print alike.
std::string Joined(const std::vector<std::string>& uids) {
    std::string text;
    for (const std::string& uid : uids) text += std::to_string(uid.size()) + ":" + uid + " ";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t lf = in.find('\n');
    // The name as an account record holds it: at most 50 bytes, up to a NUL.
    const Text51 field(in.substr(0, lf));
    std::string_view name = field.view();
    const std::string_view content = lf == std::string_view::npos ? std::string_view{} : in.substr(lf + 1);

    const fs::path dir = scratch.Fresh("dir");
    const auto path = SeenFilePath(dir, name);
    fuzz::Check(path.has_value() == IsValidSeenFileName(name), "SeenFilePath disagrees with IsValidSeenFileName");
    if (path) {
        fuzz::Check(path->parent_path() == dir, "a seen-mail file outside the settings folder");
        const std::string file = path->filename().string();
        fuzz::Check(file != "." && file != ".." && file.ends_with(".dat"), "not a file name of its own");
    } else {
        SeenList untouched;
        fuzz::Check(LoadSeenList(untouched, dir, name) == -1 && untouched.empty(), "an invalid name was loaded");
        name = kPlainName;
    }
    fuzz::PutFile(*SeenFilePath(dir, name), content);

    SeenList loaded;
    fuzz::Check(LoadSeenList(loaded, dir, name) == 0, "LoadSeenList failed");
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        fuzz::Check(loaded.Uid(i).find('\n') == std::string_view::npos, "a UID holds a line feed");
        fuzz::Check(!loaded.Present(i), "a loaded UID is marked present");
    }
    // Every byte of the file is in a UID or a line end.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) bytes += loaded.Uid(i).size();
    fuzz::Check(bytes <= content.size() && content.size() <= bytes + 2 * loaded.size(), "bytes lost or invented");

    fuzz::Check(SaveSeenList(loaded, dir, name) == 0, "SaveSeenList failed");
    SeenList reloaded;
    fuzz::Check(LoadSeenList(reloaded, dir, name) == 0, "the saved file did not load");
    fuzz::CheckEqual(Joined(Uids(reloaded)), Joined(Uids(loaded)), "the UIDs changed on saving and loading");

    // Marking every UID and pruning keeps one entry of each: its last one, in file order.
    for (std::size_t i = 0; i < loaded.size(); ++i) fuzz::Check(reloaded.FindAndMark(loaded.Uid(i)), "a UID not found");
    reloaded.Prune();
    std::vector<std::string> lastOfEach;
    std::unordered_set<std::string> later;
    const std::vector<std::string> uids = Uids(loaded);
    for (auto it = uids.rbegin(); it != uids.rend(); ++it)
        if (later.insert(*it).second) lastOfEach.push_back(*it);
    std::reverse(lastOfEach.begin(), lastOfEach.end());
    fuzz::CheckEqual(Joined(Uids(reloaded)), Joined(lastOfEach), "pruning kept other entries than the last of each UID");
    return 0;
}
