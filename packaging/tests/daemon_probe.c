/* Loaded with LD_PRELOAD into some executable, this talks to tavo-daemon before the program's own
 * code runs, so the daemon sees that executable as its peer. The package checks use it to see whom
 * the installed daemon admits and what it does for them.
 *
 * TAVO_PROBE_SOCKET names the daemon's socket; TAVO_PROBE_MODE says what to ask:
 *   version  (default) getVersion, as the app's readiness check does;
 *   tun      createTunDevice for any unit; the descriptor must arrive and name that device;
 *   session  what a connect with a full tunnel asks for: a TUN device, its address, the host route
 *            to the gateway through TAVO_PROBE_UPLINK, the default route and two include routes
 *            through the tunnel (one batch, an outcome per route), DNS for it. Prints "connected DEVICE" and keeps the session (and
 *            the device) until the file TAVO_PROBE_UNTIL exists.
 * Exit status: 0 done, 2 no connection, 3 the daemon closed the connection (refused), 4 connecting
 * was not permitted (EACCES: not a member of the socket's group), 5 an error reply, 6 the tunnel
 * descriptor was missing or did not name the device. */
#include <errno.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

enum { kDone = 0, kNoConnection = 2, kClosed = 3, kNotPermitted = 4, kErrorReply = 5, kBadDescriptor = 6 };

/* A protobuf message under construction: fields appended in order. */
struct message {
    unsigned char bytes[1024];
    size_t size;
};

static void put_byte(struct message* m, unsigned char byte) {
    if (m->size < sizeof(m->bytes))
        m->bytes[m->size++] = byte;
}

static void put_varint(struct message* m, uint64_t value) {
    do {
        put_byte(m, (unsigned char)((value & 0x7f) | (value > 0x7f ? 0x80 : 0)));
        value >>= 7;
    } while (value != 0);
}

static void put_bytes(struct message* m, unsigned field, const void* data, size_t size) {
    put_varint(m, field << 3 | 2);
    put_varint(m, size);
    for (size_t i = 0; i < size; ++i)
        put_byte(m, ((const unsigned char*)data)[i]);
}

static void put_string(struct message* m, unsigned field, const char* text) {
    put_bytes(m, field, text, strlen(text));
}

static void put_int(struct message* m, unsigned field, int64_t value) {
    put_varint(m, field << 3);
    put_varint(m, (uint64_t)value);
}

static int daemon_fd = -1;

static void finish(int status, const char* what) {
    if (status != kDone)
        fprintf(stderr, "probe: %s\n", what);
    fflush(stdout);
    _exit(status);
}

/* Reads a varint at *at; 0 when the buffer ends first. */
static int get_varint(const unsigned char* data, size_t size, size_t* at, uint64_t* value) {
    *value = 0;
    for (unsigned shift = 0; *at < size && shift < 64; shift += 7) {
        const unsigned char byte = data[(*at)++];
        *value |= (uint64_t)(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return 1;
    }
    return 0;
}

/* Finds length-delimited field `field` in a message; its bytes and size, or NULL. */
static const unsigned char* find_field(const unsigned char* data, size_t size, unsigned field, size_t* length) {
    size_t at = 0;
    uint64_t key, value;
    while (at < size && get_varint(data, size, &at, &key)) {
        if ((key & 7) == 0) {
            if (!get_varint(data, size, &at, &value))
                return NULL;
        } else if ((key & 7) == 2) {
            if (!get_varint(data, size, &at, &value) || value > size - at)
                return NULL;
            if ((key >> 3) == field) {
                *length = value;
                return data + at;
            }
            at += value;
        } else {
            return NULL;
        }
    }
    return NULL;
}

static unsigned char reply[4096];

/* Sends DaemonRequest { operation = body } and waits for the reply (into `reply`); a reply carrying
 * an error ends the probe. Returns the reply's result field (`result_field`, 0: none) in `result`,
 * and the reply's length in `reply_length` when that is not NULL. */
static size_t call(unsigned operation, const struct message* body, int* received_fd, unsigned result_field,
                   char* result, size_t result_size, size_t* reply_length) {
    struct message request = {.size = 0};
    put_bytes(&request, operation, body->bytes, body->size);
    if (send(daemon_fd, request.bytes, request.size, MSG_NOSIGNAL) != (ssize_t)request.size)
        finish(kClosed, "the daemon closed the connection");

    union {
        struct cmsghdr header;
        char space[CMSG_SPACE(sizeof(int))];
    } control;
    struct iovec vector = {.iov_base = reply, .iov_len = sizeof(reply)};
    struct msghdr header = {.msg_iov = &vector, .msg_iovlen = 1, .msg_control = &control, .msg_controllen = sizeof(control)};
    const ssize_t length = recvmsg(daemon_fd, &header, MSG_CMSG_CLOEXEC);
    if (length <= 0)
        finish(kClosed, "the daemon closed the connection");
    if (reply_length != NULL)
        *reply_length = (size_t)length;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&header); c != NULL; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && received_fd != NULL)
            memcpy(received_fd, CMSG_DATA(c), sizeof(int));
    }

    size_t size = 0;
    const unsigned char* error = find_field(reply, (size_t)length, 1, &size);
    if (error != NULL) {
        size_t text_size = 0;
        const unsigned char* text = find_field(error, size, 3, &text_size);
        fprintf(stderr, "probe: the daemon answered operation %u with an error: %.*s\n", operation, (int)text_size,
                text != NULL ? (const char*)text : "");
        finish(kErrorReply, "error reply");
    }
    if (result_field == 0)
        return 0;
    const unsigned char* found = find_field(reply, (size_t)length, result_field, &size);
    const unsigned char* text = found != NULL ? find_field(found, size, 1, &size) : NULL;
    if (text == NULL || size >= result_size)
        finish(kErrorReply, "a reply without its result");
    memcpy(result, text, size);
    result[size] = '\0';
    return size;
}

static void create_tun(char* device, size_t device_size, int* tun_fd) {
    struct message body = {.size = 0};
    put_int(&body, 1, -1);
    call(2, &body, tun_fd, 3, device, device_size, NULL);
    struct ifreq request;
    memset(&request, 0, sizeof(request));
    if (*tun_fd < 0 || ioctl(*tun_fd, TUNGETIFF, &request) != 0 || strcmp(request.ifr_name, device) != 0)
        finish(kBadDescriptor, "the tunnel descriptor did not come with the reply or names another device");
}

static void connect_session(const char* device) {
    const char* uplink = getenv("TAVO_PROBE_UPLINK");
    const char* address = "192.168.231.7";
    struct message body = {.size = 0};
    put_string(&body, 1, device);
    put_string(&body, 2, address);
    put_string(&body, 3, "255.255.255.255");
    put_int(&body, 5, 1400);
    call(3, &body, NULL, 0, NULL, 0, NULL); /* configureInterface */

    body.size = 0;
    put_string(&body, 1, "203.0.113.10");
    put_string(&body, 2, uplink != NULL ? uplink : "");
    call(7, &body, NULL, 0, NULL, 0, NULL); /* addHostRoute: the gateway stays reachable through the uplink */

    body.size = 0;
    put_string(&body, 1, address);
    put_string(&body, 2, device);
    call(10, &body, NULL, 0, NULL, 0, NULL); /* setDefaultRoute: the full tunnel */

    /* addRoutes: the include routes through the tunnel, in one batch with an outcome each */
    static const char* const includes[] = {"10.99.0.0", "10.98.0.0"};
    const size_t count = sizeof(includes) / sizeof(includes[0]);
    body.size = 0;
    for (size_t i = 0; i < count; ++i) {
        struct message route = {.size = 0};
        put_string(&route, 1, includes[i]);
        put_string(&route, 2, "255.255.0.0");
        put_string(&route, 4, device);
        put_bytes(&body, 1, route.bytes, route.size);
    }
    size_t length = 0;
    call(22, &body, NULL, 0, NULL, 0, &length);
    size_t outcomes_size = 0;
    const unsigned char* outcomes = find_field(reply, length, 7, &outcomes_size);
    size_t answered = 0;
    for (size_t at = 0; outcomes != NULL && at < outcomes_size; ++answered) {
        /* Each outcome: field 1, an empty message for a route that went in. */
        if (outcomes[at] != (1 << 3 | 2) || at + 1 >= outcomes_size || outcomes[at + 1] != 0)
            finish(kErrorReply, "an include route was refused");
        at += 2;
    }
    if (answered != count)
        finish(kErrorReply, "the route batch was not answered route by route");

    body.size = 0;
    put_string(&body, 1, device);
    put_string(&body, 2, "192.168.231.1");
    put_int(&body, 4, 1);
    call(14, &body, NULL, 0, NULL, 0, NULL); /* setDNS, overriding the system's servers */
}

__attribute__((constructor)) static void probe_daemon(void) {
    const char* path = getenv("TAVO_PROBE_SOCKET");
    if (path == NULL)
        return;
    const char* mode = getenv("TAVO_PROBE_MODE");
    mode = mode != NULL ? mode : "version";

    daemon_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    if (daemon_fd < 0 || connect(daemon_fd, (const struct sockaddr*)&address, sizeof(address)) != 0) {
        fprintf(stderr, "probe: connect %s: %s\n", path, strerror(errno));
        finish(errno == EACCES ? kNotPermitted : kNoConnection, "no connection");
    }
    const struct timeval timeout = {.tv_sec = 30};
    setsockopt(daemon_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    struct message empty = {.size = 0};
    char version[64];
    call(1, &empty, NULL, 2, version, sizeof(version), NULL); /* getVersion: the readiness check */
    printf("version %s\n", version);
    if (strcmp(mode, "version") == 0)
        finish(kDone, "");

    char device[IFNAMSIZ + 1];
    int tun_fd = -1;
    create_tun(device, sizeof(device), &tun_fd);
    printf("tun %s\n", device);
    if (strcmp(mode, "tun") == 0)
        finish(kDone, "");

    connect_session(device);
    printf("connected %s\n", device);
    fflush(stdout);
    const char* until = getenv("TAVO_PROBE_UNTIL");
    for (int waited = 0; until != NULL && access(until, F_OK) != 0 && waited < 9000; ++waited)
        usleep(100 * 1000);
    finish(kDone, "");
}
