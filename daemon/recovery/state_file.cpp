#include "recovery/state_file.h"

#include "daemon_log.h"
#include "linux/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavo::daemon {
namespace {

void logFailure(const std::string& what, const std::string& path) {
    logError(LogCategory::Daemon, what + " " + path + " 失败: " + std::strerror(errno));
}

bool ensurePrivateDirectory(const std::string& directory) {
    // The parent (/run/tavo) exists when systemd made the socket there; a stand-alone daemon makes it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), ignored);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(directory.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    return (info.st_mode & 077) == 0 || chmod(directory.c_str(), 0700) == 0;
}

bool writeAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<state::DaemonState> StateFile::load() const {
    std::ifstream file(path_, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    state::DaemonState result;
    if (!result.ParseFromString(content.str())) {
        logError(LogCategory::Daemon, "状态文件无法解析，已忽略: " + path_);
        return state::DaemonState();
    }
    return result;
}

bool StateFile::save(const state::DaemonState& state) const {
    const std::string directory = std::filesystem::path(path_).parent_path().string();
    if (!ensurePrivateDirectory(directory)) {
        logFailure("创建目录", directory);
        return false;
    }
    const std::string temporary = path_ + ".tmp";
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || !writeAll(fd.get(), state.SerializeAsString()) || fsync(fd.get()) != 0) {
        logFailure("写入状态文件", temporary);
        unlink(temporary.c_str());
        return false;
    }
    fd.reset();
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        logFailure("写入状态文件", path_);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void StateFile::remove() const {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
        logFailure("删除状态文件", path_);
}

void StateFile::removeWithDirectory() const {
    remove();
    const std::string directory = std::filesystem::path(path_).parent_path().string();
    if (::rmdir(directory.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY)
        logFailure("删除目录", directory);
}

} // namespace tavo::daemon
