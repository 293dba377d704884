#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/larkcheck_cli.h"
#include "platform/event_host.h"

#ifdef _WIN32
// The wide command line: a folder name that the system's code page cannot hold stays itself.
int wmain(int argc, wchar_t** argv) {
    lw::PrepareBinaryStdout();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(argv[i]).u8string();
        args.emplace_back(utf8.begin(), utf8.end());
    }
#else
int main(int argc, char** argv) {
    lw::PrepareBinaryStdout();
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    int status = lw::RunLarkcheck(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
