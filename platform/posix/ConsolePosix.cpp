#include "platform/Console.h"

#include <iostream>

namespace qinghe::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() {}

std::ostream& StandardOutput() {
    return std::cout;
}
std::ostream& StandardError() {
    return std::cerr;
}

} // namespace qinghe::platform
