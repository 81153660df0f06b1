/*
 * Implements the byte-string forms of AtomicWriter's Stage, Create and Replace by wrapping the
 * bytes as Content, and builds and parses the temporary file names. Replace stages one file and
 * commits everything staged only when staging succeeded.
 */
#include "platform/AtomicWrite.h"

#include <charconv>

namespace qinghe::platform {

namespace {

// ".~qinghe-<pid>-<n>.tmp": hidden on both kinds of system, and never a name users give.
constexpr std::string_view kTempPrefix = ".~qinghe-";
constexpr std::string_view kTempSuffix = ".tmp";

} // namespace

WriteOutcome AtomicWriter::Replace(const InputFile& source, std::string_view bytes,
                                   const ReplaceOptions& options) {
    const WriteOutcome staged = Stage(source, bytes, options);
    // CommitStaged gives outcomes in staged order, so back() is the file just staged; a failed
    // stage comes back as is.
    return staged.ok ? CommitStaged().back() : staged;
}

Content ContentOf(std::string_view bytes) {
    // Only the view is captured, so the caller's bytes must outlive the write.
    return [bytes](ContentSink& sink) { return sink.Append(bytes); };
}

WriteOutcome AtomicWriter::Stage(const InputFile& source, std::string_view bytes,
                                 const ReplaceOptions& options) {
    return Stage(source, ContentOf(bytes), options);
}

WriteOutcome AtomicWriter::Create(const OpenFolder& folder, const std::string& name,
                                  std::string_view bytes, const FileIdentity& like,
                                  long long modifiedNs) {
    return Create(folder, name, ContentOf(bytes), like, modifiedNs);
}

bool IsTemporaryName(std::string_view name) {
    // At least one character must sit between prefix and suffix: ".~qinghe-.tmp" is rejected.
    return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
           name.ends_with(kTempSuffix);
}

std::string TemporaryName(unsigned long pid, unsigned long n) {
    return std::string(kTempPrefix) + std::to_string(pid) + "-" + std::to_string(n) +
           std::string(kTempSuffix);
}

unsigned long TemporaryOwner(std::string_view name) {
    if (!IsTemporaryName(name)) {
        return 0;
    }
    const std::string_view rest = name.substr(kTempPrefix.size());
    unsigned long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // A pid counts only when a '-' follows its digits: ".~qinghe-12-3.tmp" gives 12,
    // ".~qinghe-x.tmp" gives 0.
    return error == std::errc() && *end == '-' ? pid : 0;
}

} // namespace qinghe::platform
