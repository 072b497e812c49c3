/* The progress shim: adapts libopenconnect's variadic progress callback to a plain function that
 * receives each formatted line. Loaded into the app's process; the app binds these by name. */
#ifndef TAVO_OPENCONNECT_SHIM_H
#define TAVO_OPENCONNECT_SHIM_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*openconnect_shim_progress_event)(int level, char* message);

/* libopenconnect's progress callback type. Formats the line (without its trailing newline) into a
 * newly allocated string and hands it, with the level, to the event function registered on the
 * calling thread, which takes ownership. Drops the line when none is registered. */
void openconnect_shim_progress(void* privdata, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/* Registers the receiver of the calling thread's progress lines (each worker thread has its own);
 * NULL unregisters. */
void openconnect_shim_set_progress_event(openconnect_shim_progress_event event);

/* Frees a line handed to an event function. NULL is ignored. */
void openconnect_shim_free_message(char* message);

#ifdef __cplusplus
}
#endif

#endif
