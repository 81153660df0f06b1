#include <iostream>
#include <unistd.h>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return qinghe::cli::RunCli(argc, argv, std::cin, std::cout, std::cerr,
                               isatty(STDERR_FILENO) != 0);
}
