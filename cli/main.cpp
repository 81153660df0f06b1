#include <iostream>

#include "cli/Cli.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

int main(int argc, char** argv) {
    qinghe::platform::KeepFreedMemory();
    std::ios::sync_with_stdio(false);
    return qinghe::cli::RunCli(argc, argv, std::cin, std::cout, std::cerr,
                               qinghe::platform::ErrorIsTerminal());
}
