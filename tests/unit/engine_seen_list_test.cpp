/*
 * Tests SeenList, an ordered list of UIDs each carrying a present flag, together with the
 * functions that load it from and save it to "<name>.dat" in a settings directory. The SeenFile
 * fixture gives each test its own temporary directory and removes it afterwards. The file cases
 * cover how lines are read, saving with kTextLineEnd, keeping the old file when a save is cut off,
 * and which account names are valid or share a file. The in-memory cases check FindAndMark, Prune
 * and Reserve, and a randomized run compares the list with a plain vector model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/seen_list.h"
#include "text/files.h"

namespace lw {
namespace {

// Copies the UIDs out in list order so a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> Uids(const SeenList& list) {
    std::vector<std::string> uids;
    for (std::size_t i = 0; i < list.size(); ++i) uids.emplace_back(list.Uid(i));
    return uids;
}

// Reads each entry's present flag in list order.
std::vector<bool> Flags(const SeenList& list) {
    std::vector<bool> flags;
    for (std::size_t i = 0; i < list.size(); ++i) flags.push_back(list.Present(i));
    return flags;
}

// Builds a list by appending each UID with the same flag.
SeenList ListOf(std::initializer_list<const char*> uids, bool present = false) {
    SeenList list;
    for (const char* uid : uids) list.Append(uid, present);
    return list;
}

// A private settings directory per test.
class SeenFile : public ::testing::Test {
protected:
    // The test name and a random number make the directory unique, so repeated or parallel runs do
    // not share files.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("lw_seen_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(std::random_device{}()));
        // The settings directory sits one level below root_, so tests can check that nothing was
        // written beside it.
        dir_ = root_ / "settings";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Counts the directory's entries, files and subdirectories alike, without descending into
    // them.
    std::size_t FilesIn(const std::filesystem::path& dir) const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }

    std::filesystem::path root_;
    std::filesystem::path dir_;
};

TEST_F(SeenFile, LoadsOneUidPerLineNotPresent) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> uids;
    };
    const Case cases[] = {
        {"lines with LF", "a\nb\nc\n", {"a", "b", "c"}},
        {"last line without LF keeps all its characters", "a\nb\nc", {"a", "b", "c"}},
        {"CR LF lines", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"CR not before an LF is a character", "a\rb\nc\r", {"a\rb", "c\r"}},
        {"empty file", "", {}},
        {"a line longer than 254 characters stays whole", std::string(300, 'u') + "\nv\n", {std::string(300, 'u'), "v"}},
    };
    // Each case overwrites home.dat and loads into a fresh list, so no case sees entries left by
    // the one before.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir_ / "home.dat", c.file));
        SeenList list;
        EXPECT_EQ(LoadSeenList(list, dir_, "home"), 0) << c.name;
        EXPECT_EQ(Uids(list), c.uids) << c.name;
        // Loaded entries always start unmarked.
        EXPECT_EQ(Flags(list), std::vector<bool>(c.uids.size(), false)) << c.name;
    }
}

TEST_F(SeenFile, MissingFileLeavesTheListAsItWas) {
    SeenList list = ListOf({"x"});
    // -1 reports the missing file, and the entries already in the list stay.
    EXPECT_EQ(LoadSeenList(list, dir_, "home"), -1);
    EXPECT_EQ(Uids(list), std::vector<std::string>{"x"});
}

TEST_F(SeenFile, SavesEveryUidWithItsLineEndWhateverItsFlag) {
    SeenList list = ListOf({"a", "b"}, true);
    list.Append("c", false);
    ASSERT_EQ(SaveSeenList(list, dir_, "home"), 0);
    const std::string eol(kTextLineEnd);
    EXPECT_EQ(ReadFileBytes(dir_ / "home.dat"), "a" + eol + "b" + eol + "c" + eol);

    // An empty list still saves successfully and leaves an empty file.
    ASSERT_EQ(SaveSeenList(SeenList(), dir_, "home"), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "home.dat"), "");
}

TEST_F(SeenFile, Cp932NamesRoundTripInTheSettingsDirectory) {
    // "ソフト" starts with the bytes 83 5C: its trail byte is not a path separator.
    for (const char* name : {"受信箱", "ソフト", "my.account"}) {
        const SeenList saved = ListOf({"uid-1", "uid-2"});
        ASSERT_EQ(SaveSeenList(saved, dir_, name), 0) << name;
        SeenList loaded;
        ASSERT_EQ(LoadSeenList(loaded, dir_, name), 0) << name;
        EXPECT_EQ(Uids(loaded), Uids(saved)) << name;
    }
    // Three names give three files, so no name collided with another or created a subdirectory.
    EXPECT_EQ(FilesIn(dir_), 3u);
    EXPECT_EQ(FilesIn(root_), 1u);  // only the settings directory itself
}

// Both saves go to home.dat; the second replaces the first completely rather than adding to it.
TEST_F(SeenFile, AccountsWithTheSameNameShareTheFileAndTheLastSaveWins) {
    ASSERT_EQ(SaveSeenList(ListOf({"a"}), dir_, "home"), 0);
    ASSERT_EQ(SaveSeenList(ListOf({"b", "c"}), dir_, "home"), 0);
    SeenList first, second;
    EXPECT_EQ(LoadSeenList(first, dir_, "home"), 0);
    EXPECT_EQ(LoadSeenList(second, dir_, "home"), 0);
    EXPECT_EQ(Uids(first), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(Uids(second), Uids(first));
}

TEST_F(SeenFile, ASaveCutOffAtAnyStepKeepsThePreviousFile) {
    SeenList big;
    // 400 entries are enough that the save passes through several steps where a fault can be
    // injected.
    for (int i = 0; i < 400; ++i) big.Append("uid-" + std::to_string(i), true);  // several pieces
    for (bool crash : {false, true}) {
        // Step numbers rise until a save gets through; every earlier step is cut off by a failure
        // or a simulated crash.
        for (int step = 0;; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + (crash ? " crash" : " failure"));
            ASSERT_TRUE(WriteFileBytes(dir_ / "home.dat", std::string("old\n")));
            InjectReplaceFault(step, crash);
            const int saved = SaveSeenList(big, dir_, "home");
            // -1 switches injection off again, so the check load is unaffected.
            InjectReplaceFault(-1, false);
            SeenList loaded;
            ASSERT_EQ(LoadSeenList(loaded, dir_, "home"), 0);
            if (saved == 0) {
                EXPECT_EQ(Uids(loaded), Uids(big));
                break;
            }
            // A save cut off at any step must leave the old content, neither empty nor partly
            // written.
            EXPECT_EQ(Uids(loaded), std::vector<std::string>{"old"});
        }
    }
}

TEST_F(SeenFile, SavingEveryAccountNamesTheFilesThatFailed) {
    auto store = std::make_unique<AccountStore>();
    for (const char* name : {"ok", "blocked", "CON"}) {
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = name;
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    static SeenList lists[kMaxAccounts];
    lists[0] = ListOf({"a"});
    // A directory in place of the temporary file makes that one save fail while the others go
    // ahead.
    std::filesystem::create_directories(dir_ / "blocked.dat.tmp");  // no temporary file can be made
    // A name that is no file name writes nothing and is no failure.
    EXPECT_EQ(SaveSeenLists(lists, *store, dir_), std::vector<std::string>{"blocked.dat"});
    // ReadFileBytes gives an optional; value_or turns a missing file into an empty string that
    // fails the comparison.
    EXPECT_EQ(ReadFileBytes(dir_ / "ok.dat").value_or(""), std::string("a") + std::string(kTextLineEnd));
}

TEST(SeenFileNames, NamesThatGiveTheSameFileAreFoundWithoutRegardToCase) {
    auto store = std::make_unique<AccountStore>();
    // Indices 0 to 12 in this order. The expected groups are 0, 3 and 12 (Home, home, HOME); 2 and
    // 4 (the full-width words); 5 and 6 (Greek); 7 and 8 (Cyrillic). 会社 and ア stand alone and are
    // not listed, while CON and con would match but name no file.
    for (const char* name : {"Home", "会社", "ｗｏｒｋ", "home", "Ｗｏｒｋ", "ΑΒ", "αβ", "ЖЯ", "жя", "ア", "CON", "con", "HOME"}) {
        ServerAccount account = ServerAccount::NewFromList();
        account.SvrName = name;
        ASSERT_EQ(store->AddAccount(account), 0);
    }
    // "ア" and "ｱ" are different files; CON is no file at all.
    EXPECT_EQ(AccountsSharingSeenFile(*store),
              (std::vector<std::vector<int>>{{0, 3, 12}, {2, 4}, {5, 6}, {7, 8}}));
    EXPECT_NE(SeenFileKey("ア"), SeenFileKey("ｱ"));
    // Trail bytes that look like capitals stay: "ソ" (0x83 0x5C) and "ゼ" (0x83 0x5B) are no letters.
    EXPECT_EQ(SeenFileKey("ソゼA"), "ソゼa");
    // The Cyrillic lower case skips 0x847F.
    EXPECT_EQ(SeenFileKey("Ｐ"), "ｐ");
    EXPECT_EQ(SeenFileKey("Н"), "н");
    EXPECT_EQ(SeenFileKey("Я"), "я");
}

// root_/x.dat is the file "../x" would reach, and dir_/.dat the one the empty name would reach.
TEST_F(SeenFile, NamesThatAreNoFileOfTheirOwnReadAndWriteNothing) {
    // Files a name leaving the settings directory would reach.
    ASSERT_TRUE(WriteFileBytes(root_ / "x.dat", "planted\n"));
    ASSERT_TRUE(WriteFileBytes(dir_ / ".dat", "planted\n"));

    const std::string invalid[] = {"", ".", "..", "../x", "..\\x", "sub/x", "C:x", "CON", "con", "Nul",
                                   "aux ", "CON.backup", "COM1", "lpt9", "conin$", "a*b", "a?b", "a<b",
                                   "a>b", "a|b", "a\"b", "a\tb", "\x82", "a\xFF", "\x82\x20"};
    for (const auto& name : invalid) {
        EXPECT_FALSE(IsValidSeenFileName(name)) << name;
        EXPECT_EQ(SaveSeenList(ListOf({"a"}), dir_, name), -1) << name;
        SeenList list;
        EXPECT_EQ(LoadSeenList(list, dir_, name), -1) << name;
        EXPECT_TRUE(list.empty()) << name;
    }
    // Only the planted .dat is there, so no invalid name created a file.
    EXPECT_EQ(FilesIn(dir_), 1u);
    EXPECT_EQ(ReadFileBytes(root_ / "x.dat"), "planted\n");

    // Names that only resemble reserved device names, as well as names with a space or leading
    // dots, are accepted.
    for (const char* name : {"home", "COM10", "CONSOLE", "com", "a b", "..a", "ソフト", "表示"})
        EXPECT_TRUE(IsValidSeenFileName(name)) << name;
}

TEST(SeenList, PruningKeepsTheListedUidsInOrder) {
    SeenList list = ListOf({"a", "b", "c"});
    // Unmarked flags are what Prune drops: a and c are marked by the finds below, and d is
    // appended already marked, so b alone goes.
    list.ResetPresent();
    EXPECT_TRUE(list.FindAndMark("a"));
    EXPECT_TRUE(list.FindAndMark("c"));
    EXPECT_FALSE(list.FindAndMark("d"));
    list.Append("d", true);
    list.Prune();
    EXPECT_EQ(Uids(list), (std::vector<std::string>{"a", "c", "d"}));

    // Flags confirmed once stay until reset; a dialogue without a listing prunes nothing then.
    list.Prune();
    EXPECT_EQ(list.size(), 3u);
    list.ResetPresent();
    list.Prune();
    EXPECT_TRUE(list.empty());
}

TEST(SeenList, MatchIsExactAndMarksTheLastOfDuplicateUids) {
    SeenList list = ListOf({"a", "b", "a"});
    // The search runs from the end, so only the second "a" (index 2) gets its flag.
    EXPECT_TRUE(list.FindAndMark("a"));
    EXPECT_EQ(Flags(list), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(list.FindAndMark("A"));
    EXPECT_FALSE(list.FindAndMark("a "));
    EXPECT_FALSE(list.FindAndMark(""));

    // Pruning keeps just the marked copy, leaving one "a".
    list.Prune();
    EXPECT_EQ(Uids(list), std::vector<std::string>{"a"});
    // The index follows the entries after pruning, appending and clearing.
    list.Append("b", false);
    list.Append("a", false);
    EXPECT_TRUE(list.FindAndMark("b"));
    EXPECT_TRUE(list.FindAndMark("a"));
    EXPECT_EQ(Flags(list), (std::vector<bool>{true, true, true}));
    list.Clear();
    // After Clear no earlier lookup entry may still answer.
    EXPECT_FALSE(list.FindAndMark("a"));
    EXPECT_TRUE(list.empty());
}

// Over a long run of random operations the list behaves as a plain vector searched from its end:
// the table grows from a few slots and is rebuilt on pruning, UIDs repeat, differ only in their
// last byte, are empty or hold CR and NUL, arrive one by one or as lines of text, one is appended
// from a view into the list itself, and the list is copied and moved.
TEST(SeenList, BehavesAsAPlainListSearchedFromItsEnd) {
    // The first ten keys give awkward UIDs: empty, a lone CR, NUL, pairs differing only in their
    // last byte, and long UIDs sharing a 300-byte prefix. Every other key gives "uid-k".
    const std::string shapes[] = {"", "\r", std::string(1, '\0'), "a", "a\r", std::string("a\0", 2), "ab", "ac",
                                  std::string(300, 'u') + "a", std::string(300, 'u') + "b"};
    const auto uidOf = [&](unsigned k) { return k < std::size(shapes) ? shapes[k] : "uid-" + std::to_string(k); };
    struct Entry {
        std::string uid;
        bool present;
    };
    std::vector<Entry> model;
    SeenList list;
    std::mt19937 random(20261214);
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            // op out of 100 chooses the action: 55% append, 25% find, 8% a run of finds, then
            // reset, prune, self-append, lines, copy and move.
            const unsigned op = random() % 100;
            const std::string uid = uidOf(random() % 1500);
            const bool present = random() % 2 == 0;
            // Mirrors the expected search on the model, marking its last equal entry, then
            // requires the list to agree about whether a match was found.
            const auto findAndMark = [&](const std::string& wanted) {
                const auto last =
                    std::find_if(model.rbegin(), model.rend(), [&](const Entry& e) { return e.uid == wanted; });
                if (last != model.rend()) last->present = true;
                ASSERT_EQ(list.FindAndMark(wanted), last != model.rend()) << wanted;
            };
            if (op < 55) {
                ASSERT_TRUE(list.Append(uid, present));
                model.push_back({uid, present});
            } else if (op < 80) {
                findAndMark(uid);
            } else if (op < 88 && !model.empty()) {
                // A run of the list's own UIDs in their order, as a listing comes after a save.
                const std::size_t from = random() % model.size();
                for (std::size_t i = from; i < model.size() && i < from + 20; ++i) findAndMark(model[i].uid);
            } else if (op < 89) {
                list.ResetPresent();
                for (Entry& e : model) e.present = false;
            } else if (op < 92) {
                list.Prune();
                std::erase_if(model, [](const Entry& e) { return !e.present; });
            } else if (op < 93 && !model.empty()) {
                const std::size_t from = random() % model.size();
                ASSERT_TRUE(list.Append(list.Uid(from), present));  // the block may move meanwhile
                model.push_back({model[from].uid, present});
            } else if (op < 95) {
                // Lines as a file from Windows holds them; the last line may lack its line end.
                std::string text;
                const unsigned lines = random() % 30;
                for (unsigned n = 0; n < lines; ++n) {
                    const std::string line = n == 0 ? uid : uidOf(random() % 1500);
                    text += line + "\r\n";
                    model.push_back({line, false});
                }
                // The last line end is dropped only when the last UID is non-empty, because empty
                // text after the final line end yields no entry.
                if (lines > 0 && random() % 2 == 0 && !model.back().uid.empty()) text.resize(text.size() - 2);
                ASSERT_TRUE(list.AppendLines(text));
            } else if (op < 98) {
                // Copying, clearing the original and assigning back checks that the copy kept its
                // own entries and lookup.
                const SeenList copy(list);
                list.Clear();
                list = copy;
            } else {
                // The moved-from list must be usable after Clear, and moving back must restore
                // every entry.
                SeenList moved(std::move(list));
                list.Clear();
                ASSERT_TRUE(list.Append("reused", true));
                ASSERT_TRUE(list.FindAndMark("reused"));
                list = std::move(moved);
            }
            // An ASSERT inside the findAndMark lambda returns only from the lambda, so the test
            // has to stop here on a fatal failure.
            if (HasFatalFailure()) return;
            ASSERT_EQ(list.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(list.Uid(i), model[i].uid) << i;
                ASSERT_EQ(list.Present(i), model[i].present) << i;
            }
        }
        list.Clear();
        model.clear();
        // After Clear even the empty UID, which was surely appended in some round, must not be
        // found.
        ASSERT_FALSE(list.FindAndMark(""));
    }
}

TEST_F(SeenFile, LoadingAppendsAndTheLastEntryOfAUidWinsThroughGrowth) {
    // The blank line yields an empty UID, the CR LF line gives "keep", and the final "b" has no
    // line end but still counts.
    ASSERT_TRUE(WriteFileBytes(dir_ / "home.dat", std::string("f\nb\n\nkeep\r\nb")));
    SeenList list = ListOf({"b", "", "x"});
    ASSERT_EQ(LoadSeenList(list, dir_, "home"), 0);
    EXPECT_EQ(Uids(list), (std::vector<std::string>{"b", "", "x", "f", "b", "", "keep", "b"}));
    for (bool grown : {false, true}) {
        SCOPED_TRACE(grown ? "grown" : "loaded");
        // Then enough new UIDs to grow the table several times over what loading reserved.
        for (int i = 0; grown && i < 5000; ++i) ASSERT_TRUE(list.Append("n" + std::to_string(i), false));
        list.ResetPresent();
        // Each UID marks its last entry: x at index 2, f at 3, the loaded empty UID at 5, keep at
        // 6 and the final b at 7.
        for (const char* uid : {"b", "", "x", "f", "keep"}) EXPECT_TRUE(list.FindAndMark(uid)) << uid;
        std::vector<bool> marked(list.size(), false);
        for (std::size_t i : {2, 3, 5, 6, 7}) marked[i] = true;
        EXPECT_EQ(Flags(list), marked);
    }
    EXPECT_TRUE(list.FindAndMark("n0"));
    EXPECT_TRUE(list.FindAndMark("n4999"));
    EXPECT_FALSE(list.FindAndMark("n5000"));
    // Only the marked entries remain, in list order, including the first and last of the 5,000
    // appended UIDs.
    list.Prune();
    EXPECT_EQ(Uids(list), (std::vector<std::string>{"x", "f", "", "keep", "b", "n0", "n4999"}));
}

TEST(SeenList, RefusesRoomBeyondItsLimitsAndChangesNothing) {
    SeenList list = ListOf({"a", "b"});
    const std::size_t tooMany[][2] = {
        {SeenList::kMaxEntries - 1, 0},  // two entries are there already
        {0, SeenList::kMaxBytes - 1},
        {SIZE_MAX, 0},  // the sum with what the list holds would wrap around
        {0, SIZE_MAX},
    };
    for (const auto& [entries, bytes] : tooMany) {
        // A refused Reserve must leave the entries and the lookup working as before.
        EXPECT_FALSE(list.Reserve(entries, bytes)) << entries << " " << bytes;
        EXPECT_EQ(Uids(list), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(list.FindAndMark("b"));
    }
    // An ordinary request is granted and changes no entry.
    EXPECT_TRUE(list.Reserve(100, 1000));
    EXPECT_EQ(Uids(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(list.FindAndMark("a"));
}

TEST_F(SeenFile, HundredThousandUidsAgainstAListingOfTheSameSize) {
    const int count = 100000;
    std::string file;
    for (int i = 0; i < count; ++i) file += "UID" + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteFileBytes(dir_ / "big.dat", file));
    SeenList list;
    ASSERT_EQ(LoadSeenList(list, dir_, "big"), 0);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(count));

    // The server still lists the odd UIDs and as many new ones.
    int found = 0;
    // 100,000 odd UIDs from UID1 to UID199999: the 50,000 below 100,000 are found, and the other
    // 50,000 are appended already marked.
    for (int i = 1; i < 2 * count; i += 2) {
        const std::string uid = "UID" + std::to_string(i);
        if (list.FindAndMark(uid))
            ++found;
        else
            list.Append(uid, true);
    }
    EXPECT_EQ(found, count / 2);
    // Pruning drops the 50,000 even UIDs and keeps 50,000 found plus 50,000 new, which is 100,000
    // again.
    list.Prune();
    ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(list.Uid(0), "UID1");
    EXPECT_EQ(list.Uid(list.size() - 1), "UID199999");
}

}  // namespace
}  // namespace lw
