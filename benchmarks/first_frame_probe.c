// Preloaded into a Qt Quick program by scripts/bench-shell (LD_PRELOAD): when the program first
// presents a frame (glXSwapBuffers), it writes the monotonic time in ns and the CPU time the
// process has used so far in µs (user, system) to $FIRST_FRAME_FILE. The same probe serves tavo
// and the minimal window, so both are measured at the same point without code of their own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

typedef void (*SwapBuffers)(void* display, unsigned long drawable);

static long long microseconds(struct timeval value) {
    return (long long)value.tv_sec * 1000000LL + value.tv_usec;
}

static void recordFirstFrame(void) {
    static int recorded;
    if (recorded)
        return;
    recorded = 1;
    const char* path = getenv("FIRST_FRAME_FILE");
    if (!path)
        return;
    struct timespec now;
    struct rusage usage;
    clock_gettime(CLOCK_MONOTONIC, &now);
    getrusage(RUSAGE_SELF, &usage);
    FILE* out = fopen(path, "w");
    if (!out)
        return;
    fprintf(out, "%lld %lld %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, microseconds(usage.ru_utime),
            microseconds(usage.ru_stime));
    fclose(out);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapBuffers next;
    if (!next)
        next = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    next(display, drawable);
    recordFirstFrame();
}
