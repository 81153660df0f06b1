#include "platform/Console.h"

#include "platform/win/WinPath.h" // windows.h, which shellapi.h needs first

#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <streambuf>

namespace qinghe::platform {

namespace {

// Writes UTF-8 text to a console as UTF-16. A character split between two writes waits for its
// last bytes.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            pending_ += static_cast<char>(c);
            if (c == '\n') {
                Flush();
            }
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        Flush();
        return n;
    }
    int sync() override {
        Flush();
        return 0;
    }

private:
    void Flush() {
        std::size_t whole = pending_.size();
        // Back up over an unfinished UTF-8 sequence at the end.
        std::size_t back = 0;
        while (back < 3 && back < whole &&
               (static_cast<unsigned char>(pending_[whole - 1 - back]) & 0xC0) == 0x80) {
            ++back;
        }
        if (back < whole) {
            const auto lead = static_cast<unsigned char>(pending_[whole - 1 - back]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length > back + 1) {
                whole -= back + 1;
            }
        }
        const std::wstring text = WideText(std::string_view(pending_).substr(0, whole));
        DWORD written = 0;
        WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        pending_.erase(0, whole);
    }

    HANDLE console_;
    std::string pending_;
};

// The console behind a standard handle, or nullptr when it is redirected. Escape sequences (the
// progress bar's) are turned on for it.
HANDLE ConsoleOf(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
        return nullptr;
    }
    SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return handle;
}

std::ostream& StreamFor(DWORD which, std::ostream& redirected) {
    const HANDLE console = ConsoleOf(which);
    if (console == nullptr) {
        return redirected;
    }
    // Called once for each stream; both live as long as the process.
    return *new std::ostream(new ConsoleBuffer(console));
}

} // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide != nullptr && i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::ostream& StandardOutput() {
    static std::ostream& stream = StreamFor(STD_OUTPUT_HANDLE, std::cout);
    return stream;
}

std::ostream& StandardError() {
    static std::ostream& stream = StreamFor(STD_ERROR_HANDLE, std::cerr);
    return stream;
}

} // namespace qinghe::platform
