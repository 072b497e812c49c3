#include "core/vpn/data/platform/desktop/cmd_pipe_writer.h"

#include "core/logging/app_logger.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace tavo::vpn {

namespace {
const AppLogger& logger() {
    return AppLogger::forName(QStringLiteral("CmdPipeWriter"));
}

// A command written after the library has closed its end of the pipe fails with EPIPE; the
// signal that comes with it must not end the app. It is blocked for this one write and, when it
// was raised by it, taken off the thread's pending set again.
ssize_t writeWithoutSigpipe(int fd, const char* byte) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const ssize_t written = ::write(fd, byte, 1);
    const int writeErrno = errno;
    if (written < 0 && writeErrno == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeErrno;
    return written;
}
} // namespace

CmdPipeWriter& CmdPipeWriter::instance() {
    static CmdPipeWriter writer;
    return writer;
}

int CmdPipeWriter::sendCancel(int fd) {
    return _sendCommand(fd, 'x', "cancel");
}

int CmdPipeWriter::sendStats(int fd) {
    return _sendCommand(fd, 's', "stats");
}

void CmdPipeWriter::_ensureInitialized() {
    // libc's write is linked directly; nothing has to be bound at run time.
    if (initialized_)
        return;
    initialized_ = true;
    logger().debug(QStringLiteral("CmdPipeWriter 初始化完成"));
}

int CmdPipeWriter::_sendCommand(int fd, char command, const char* name) {
    if (fd < 0) {
        logger().warn(QStringLiteral("无法发送 %1 命令: cmdFd=%2").arg(QLatin1String(name)).arg(fd));
        return -1;
    }
    _ensureInitialized();
    return static_cast<int>(writeWithoutSigpipe(fd, &command));
}

} // namespace tavo::vpn
