// How a registered mail application is started and how it is recognised as running.
#pragma once

#include <string>
#include <string_view>

namespace lw {

// A registered path cut into what the shell starts and what it is given.
struct LaunchCommand {
    std::string program;
    std::string arguments;  // empty: none; otherwise starts with the separating blank
};

// Splits after the last ".exe" or ".com" (any letter case) that is followed by more text;
// an extension in the first four bytes is never looked for. Without such a match the whole
// path is the program. CP932 bytes pass through unchanged.
LaunchCommand SplitLaunchPath(std::string_view registeredPath);

// True when a process with the image path `imagePathCp932` counts as the registered
// application: the image path is known (not empty) and begins with the registered path,
// byte for byte with letter case counting. A path carrying arguments therefore never matches.
bool ImagePathMatches(std::string_view imagePathCp932, std::string_view registeredPath);

}  // namespace lw
