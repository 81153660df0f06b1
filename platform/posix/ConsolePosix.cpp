#include "platform/Console.h"

#include <iostream>

#include "platform/FileSystem.h"

namespace qinghe::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() {}

// Text is UTF-8 here wherever it goes.
std::ostream& StandardOutput() {
    return std::cout;
}
std::ostream& StandardError() {
    return std::cerr;
}
std::ostream& StandardOutputBytes() {
    return std::cout;
}
void WriteTextInUtf8() {}

bool ErrorTakesEscapes() {
    return ErrorIsTerminal();
}

} // namespace qinghe::platform
