#pragma once

namespace tavo::vpn {

// Writes libopenconnect's one-byte commands into the write end of its command pipe. Used on the
// owner's event loop while the library reads the other end on the worker's thread.
class CmdPipeWriter {
public:
    static CmdPipeWriter& instance();

    // 'x': the main loop returns -EINTR. Returns write()'s result, or -1 when nothing was attempted.
    int sendCancel(int fd);
    // 's': the library calls the statistics handler once.
    int sendStats(int fd);

private:
    CmdPipeWriter() = default;
    int _sendCommand(int fd, char command, const char* name);
    void _ensureInitialized();

    bool initialized_ = false;
};

} // namespace tavo::vpn
