#pragma once

// Helpers for tests that work on real box files: a temporary folder, raw file access, frames
// built by hand, a file size limit that makes writes fail, and the thread's write-call count.
// Header-only, so that the app's adapter tests can use them too.

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tavo::boxstore::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "boxstore-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string hex(const Bytes& bytes) {
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        static const char digits[] = "0123456789abcdef";
        if (i > 0)
            out << ' ';
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 0xf];
    }
    return out.str();
}

inline void append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

inline Bytes uint32Bytes(std::uint32_t number) {
    return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
}

inline Bytes doubleBytes(double number) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    Bytes bytes;
    for (int shift = 0; shift < 64; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    return bytes;
}

inline Bytes textKey(const std::string& key) {
    Bytes bytes{1, static_cast<std::uint8_t>(key.size())};
    bytes.insert(bytes.end(), key.begin(), key.end());
    return bytes;
}

inline Bytes textValue(const std::string& text) {
    Bytes bytes{4};
    append(bytes, uint32Bytes(static_cast<std::uint32_t>(text.size())));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// A whole frame around `body` (key kind, key and value): length in front, CRC-32 behind.
inline Bytes frame(const Bytes& body) {
    Bytes bytes = uint32Bytes(static_cast<std::uint32_t>(body.size() + 8));
    append(bytes, body);
    const auto checksum = static_cast<std::uint32_t>(::crc32_z(0L, bytes.data(), bytes.size()));
    append(bytes, uint32Bytes(checksum));
    return bytes;
}

inline Bytes frame(const Bytes& key, const Bytes& value) {
    Bytes body = key;
    append(body, value);
    return frame(body);
}

// The number of write calls this thread has made (from the kernel's I/O accounting).
inline std::uint64_t writeCallCount() {
    std::ifstream io("/proc/thread-self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "syscw:")
            return value;
    }
    return 0;
}

inline bool writeCallsCountable() {
    return std::ifstream("/proc/thread-self/io").good();
}

// Makes every file of this process stop growing at `maxBytes`, as on a full disk: writes past
// the limit are cut short or fail with EFBIG (SIGXFSZ is ignored meanwhile). Restored on
// destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = maxBytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace tavo::boxstore::testing
