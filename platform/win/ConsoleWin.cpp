#include "platform/Console.h"

#include "platform/ConsoleText.h"
#include "platform/win/WinPath.h" // windows.h, which shellapi.h needs first

#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <streambuf>

namespace qinghe::platform {

namespace {

// UTF-8 text passed on in whole characters: a character split between two writes waits for its
// last bytes.
class TextBuffer : public std::streambuf {
protected:
    // Writes whole characters; false when they could not be written.
    virtual bool Write(std::string_view text) = 0;

    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            pending_ += static_cast<char>(c);
            if (c == '\n' && !Flush()) {
                return traits_type::eof();
            }
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        return Flush() ? n : 0;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const std::size_t whole = WholeCharacters(pending_);
        const bool written = whole == 0 || Write(std::string_view(pending_).substr(0, whole));
        pending_.erase(0, whole);
        return written;
    }

    std::string pending_;
};

// Text for a console, as UTF-16.
class ConsoleBuffer : public TextBuffer {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    bool Write(std::string_view text) override {
        const std::wstring wide = WideText(text);
        DWORD written = 0;
        return WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) != 0;
    }

private:
    HANDLE console_;
};

bool utf8Text = false; // WriteTextInUtf8()

// UTF-16 text in a code page; false where the code page lacks one of its characters. A code page
// that takes no flags (GB18030, which has every character, UTF-7, the ISO 2022 ones) gets none.
bool Narrow(UINT codePage, std::wstring_view wide, std::string& bytes) {
    bytes.resize(wide.size() * 4); // no code page takes more for a UTF-16 unit
    const int units = static_cast<int>(wide.size());
    const int room = static_cast<int>(bytes.size());
    BOOL lacking = FALSE;
    int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(),
                                   room, nullptr, &lacking);
    if (size == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        size = WideCharToMultiByte(codePage, 0, wide.data(), units, bytes.data(), room, nullptr,
                                   nullptr);
    }
    bytes.resize(static_cast<std::size_t>(size));
    return size > 0 && !lacking;
}

// UTF-8 text in a code page: all of it at once where the code page has every character, else a
// character at a time, those it lacks written as their code.
std::string InCodePage(std::string_view text, UINT codePage) {
    if (codePage == CP_UTF8) {
        return std::string(text);
    }
    std::string bytes;
    const std::wstring wide = WideText(text); // empty for a NUL or bytes that are no UTF-8
    if (!wide.empty() && Narrow(codePage, wide, bytes)) {
        return bytes;
    }
    return TextInCodePage(text, [codePage](char32_t c) {
        wchar_t units[2] = {static_cast<wchar_t>(c), 0};
        std::size_t count = 1;
        if (c >= 0x10000) {
            units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            count = 2;
        }
        std::string character;
        return Narrow(codePage, std::wstring_view(units, count), character) ? character
                                                                            : std::string();
    });
}

// Text for a file or a pipe, in the code page of the programs that will read it, put into the
// stream's own bytes.
class RedirectedBuffer : public TextBuffer {
public:
    explicit RedirectedBuffer(std::streambuf* bytes) : bytes_(bytes) {}

protected:
    bool Write(std::string_view text) override {
        const std::string bytes =
            InCodePage(text, RedirectedTextCodePage(utf8Text, GetConsoleOutputCP(), GetACP()));
        const auto size = static_cast<std::streamsize>(bytes.size());
        return bytes_->sputn(bytes.data(), size) == size;
    }
    int sync() override { return TextBuffer::sync() == 0 ? bytes_->pubsync() : -1; }

private:
    std::streambuf* bytes_;
};

// Whether a standard handle is a console, and its mode.
bool IsConsole(HANDLE handle, DWORD& mode) {
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

std::ostream& StreamFor(DWORD which, std::ostream& bytes) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    // Called once for each stream; both live as long as the process.
    if (IsConsole(handle, mode)) {
        return *new std::ostream(new ConsoleBuffer(handle));
    }
    return *new std::ostream(new RedirectedBuffer(bytes.rdbuf()));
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

std::ostream& StandardOutputBytes() {
    return std::cout;
}

void WriteTextInUtf8() {
    utf8Text = true;
}

bool ErrorTakesEscapes() {
    // Turned on once, and read back: an older console refuses the mode, and one may take the call
    // without keeping it.
    static const bool takes = [] {
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (!IsConsole(error, mode)) {
            return false;
        }
        if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
            !SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            return false;
        }
        return GetConsoleMode(error, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }();
    return takes;
}

} // namespace qinghe::platform
