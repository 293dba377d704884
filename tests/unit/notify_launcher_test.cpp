#include <gtest/gtest.h>

#include <string>

#include "notify/launcher_rules.h"

namespace lw {
namespace {

TEST(LaunchSplit, ProgramAndArguments) {
    struct Case {
        std::string path, program, arguments;
    };
    const std::string kLong = "C:\\" + std::string(249, 'd') + "\\m.exe";  // 259 bytes
    const Case cases[] = {
        {"C:\\Mail\\mail.exe", "C:\\Mail\\mail.exe", ""},
        {"C:\\Mail\\MAIL.EXE", "C:\\Mail\\MAIL.EXE", ""},
        {"C:\\Mail\\mail.ExE", "C:\\Mail\\mail.ExE", ""},
        {"C:\\Mail\\mail.exe -x", "C:\\Mail\\mail.exe", " -x"},
        {"C:\\Mail\\MAIL.EXE  /a /b", "C:\\Mail\\MAIL.EXE", "  /a /b"},
        {"C:\\Tools\\run.com /q", "C:\\Tools\\run.com", " /q"},
        {"C:\\Tools\\RUN.Com", "C:\\Tools\\RUN.Com", ""},
        {"C:\\Mail\\mail.exe ", "C:\\Mail\\mail.exe", " "},
        // Searched from the end: the last extension wins, even one inside the arguments.
        {"C:\\Mail\\mail.exe -run helper.exe -q", "C:\\Mail\\mail.exe -run helper.exe", " -q"},
        {"C:\\Mail\\mail.exe C:\\x.exe", "C:\\Mail\\mail.exe C:\\x.exe", ""},
        {"C:\\Mail\\mail.com -a x.exe -b", "C:\\Mail\\mail.com -a x.exe", " -b"},
        // Neither extension: opened whole.
        {"C:\\Mail\\mailer.bat -x", "C:\\Mail\\mailer.bat -x", ""},
        {"C:\\Mail\\Mail.lnk", "C:\\Mail\\Mail.lnk", ""},
        {"C:\\Mail\\mail.ex -x", "C:\\Mail\\mail.ex -x", ""},
        // Too short, or the extension within the first four bytes.
        {"", "", ""},
        {".exe", ".exe", ""},
        {".exe -x", ".exe -x", ""},
        {".COM /c", ".COM /c", ""},
        {"a.exe -x", "a.exe", " -x"},
        // 259 and 260 bytes: nothing is cut.
        {kLong, kLong, ""},
        {kLong + "x", kLong, "x"},
        // Trail bytes that look like e, x, c, o, m stay inside their characters.
        {"C:\\メール\\テベテ.exe -テ", "C:\\メール\\テベテ.exe", " -テ"},
        {"C:\\テベテ\\ツバノ -x", "C:\\テベテ\\ツバノ -x", ""},
        {"C:\\a\\.テベテ -.ツバノ", "C:\\a\\.テベテ -.ツバノ", ""},
        {"C:\\ウ\\m.EXE /ソ表", "C:\\ウ\\m.EXE", " /ソ表"},
    };
    for (const Case& c : cases) {
        LaunchCommand split = SplitLaunchPath(c.path);
        EXPECT_EQ(split.program, c.program) << c.path;
        EXPECT_EQ(split.arguments, c.arguments) << c.path;
    }
}

TEST(LaunchRunning, ImagePathBeginsWithRegisteredPath) {
    struct Case {
        std::string image, registered;
        bool matches;
    };
    const Case cases[] = {
        {"C:\\Mail\\mail.exe", "C:\\Mail\\mail.exe", true},
        {"C:\\Mail\\mail.exe", "C:\\Mail\\", true},
        {"C:\\Mail\\MAIL.EXE", "C:\\Mail\\mail.exe", false},  // letter case counts
        {"c:\\Mail\\mail.exe", "C:\\Mail\\mail.exe", false},
        {"C:\\ウ\\m.exe", "C:\\テ\\m.exe", false},  // trail bytes E and e differ too
        {"C:\\テ\\m.exe", "C:\\テ\\m.exe", true},
        {"C:\\Mail\\mail.exe", "C:\\Mail\\mail.exe -x", false},  // arguments never match
        {"C:\\Mail\\mail.ex", "C:\\Mail\\mail.exe", false},
        {"C:\\Mail\\mail.exe", "", true},  // an empty registration matches any known image
        {"", "", false},                   // an unknown image path matches nothing
        {"", "C:\\Mail\\mail.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePathMatches(c.image, c.registered), c.matches) << c.image << " / " << c.registered;
}

}  // namespace
}  // namespace lw
