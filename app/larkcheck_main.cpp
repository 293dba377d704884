#include <iostream>
#include <string>
#include <vector>

#include "app/larkcheck_cli.h"
#include "platform/event_host.h"

int main(int argc, char** argv) {
    lw::PrepareBinaryStdout();
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = lw::RunLarkcheck(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
