/* Loaded with LD_PRELOAD into some executable, this asks tavo-daemon for its version before the
 * program's own code runs, so the daemon sees that executable as its peer. The package check uses
 * it to see whom the installed daemon admits.
 * Exit status: 0 the daemon answered, 3 it closed the connection, 2 no connection at all. */
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void probe_daemon(void) {
    const char* path = getenv("TAVO_PROBE_SOCKET");
    if (path == NULL)
        return;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    if (fd < 0 || connect(fd, (const struct sockaddr*)&address, sizeof(address)) != 0)
        _exit(2);
    const struct timeval timeout = {.tv_sec = 10};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    /* DaemonRequest { get_version {} }: field 1, length-delimited, empty. */
    static const unsigned char request[] = {0x0a, 0x00};
    if (send(fd, request, sizeof(request), MSG_NOSIGNAL) != (ssize_t)sizeof(request))
        _exit(3);
    unsigned char reply[4096];
    const ssize_t length = recv(fd, reply, sizeof(reply), 0);
    /* A reply that starts with field 1 carries a DaemonError; the version comes as field 2. */
    _exit(length > 0 && reply[0] != 0x0a ? 0 : 3);
}
