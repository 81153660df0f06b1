/*
 * Prepares memory and the standard streams, takes the arguments from the platform, chooses the
 * progress style from what standard error is, and passes everything to RunCli, whose status
 * becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

int main(int argc, char** argv) {
    namespace platform = qinghe::platform;
    platform::KeepFreedMemory();
    platform::UseBinaryStandardStreams();
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    // Each pointer borrows from arguments, so arguments must stay alive and unchanged until RunCli
    // returns.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    using qinghe::cli::Progress;
    const Progress progress = !platform::ErrorIsTerminal()    ? Progress::None
                              : platform::ErrorTakesEscapes() ? Progress::Escapes
                                                              : Progress::Plain;
    // The final true marks these as the process's own streams, so "-" may read or write a regular
    // file in place.
    return qinghe::cli::RunCli(static_cast<int>(pointers.size()), pointers.data(), std::cin,
                               platform::StandardOutput(), platform::StandardError(), progress,
                               true);
}
