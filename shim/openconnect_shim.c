#define _GNU_SOURCE
#include "openconnect_shim.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Per thread: the library calls its progress callback on the thread that called into it, so a
 * worker that ends or is abandoned never delivers into the listener of the next one. */
static __thread openconnect_shim_progress_event current_event;

void openconnect_shim_progress(void *privdata, int level, const char *format, ...)
{
    (void)privdata;
    openconnect_shim_progress_event event = current_event;
    if (!event || !format)
        return;

    char *line = NULL;
    va_list arguments;
    va_start(arguments, format);
    const int length = vasprintf(&line, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    event(level, line);
}

void openconnect_shim_set_progress_event(openconnect_shim_progress_event event)
{
    current_event = event;
}

void openconnect_shim_free_message(char *message)
{
    free(message);
}
