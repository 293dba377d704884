// The console front end: runs check cycles over a settings folder and prints the results.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lw {

// Runs `larkcheck` with its arguments (without the program name), in UTF-8. Exit status: 0, 1 when
// an error row was reported or a connection test failed, 2 for a usage error or an unreadable folder.
int RunLarkcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lw
