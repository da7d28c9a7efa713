// A library the window tests preload into the program they start, so that the program reads a mount table
// the test wrote instead of the machine's: every open of this process's /proc/.../mountinfo opens the file
// named by SORVANDEL_FIXTURE_MOUNTINFO instead. The program then sees only the volumes the test chose,
// whatever else is mounted on the machine (a held FUSE volume of another process would otherwise decide
// the test).
//
// The file is a plain file: polling it never reports a change, so the table stays as the test wrote it
// for the program's life. Only the mountinfo form is served; the program reads no other table.
//
// At load the library takes itself out of the environment (LD_PRELOAD and the file's name), so the
// programs the program starts in turn (a web engine's helper, an opener) read the machine's table and
// load nothing of the test's. Any thread.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char fixture_path[PATH_MAX];

__attribute__((constructor)) static void take_fixture_path(void) {
    const char* path = getenv("SORVANDEL_FIXTURE_MOUNTINFO");
    if (path && strlen(path) < sizeof fixture_path)
        strcpy(fixture_path, path);
    unsetenv("SORVANDEL_FIXTURE_MOUNTINFO");
    unsetenv("LD_PRELOAD");
}

// Whether `path` names this process's mount table: /proc/self/mountinfo, /proc/thread-self/mountinfo or
// /proc/PID/mountinfo of this process.
static int is_own_mount_table(const char* path) {
    if (fixture_path[0] == '\0' || !path)
        return 0;
    if (strcmp(path, "/proc/self/mountinfo") == 0 || strcmp(path, "/proc/thread-self/mountinfo") == 0)
        return 1;
    char own[64];
    snprintf(own, sizeof own, "/proc/%ld/mountinfo", (long)getpid());
    return strcmp(path, own) == 0;
}

static const char* served(const char* path) {
    return is_own_mount_table(path) ? fixture_path : path;
}

// Sets `*function` to the next definition of `name` after this library's: the C library's, or a
// sanitizer's in front of it. Written through the pointer's bytes, as POSIX has dlsym's answer taken.
static void next(void* function, const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(function, &found, sizeof found);
}

// A mode is passed only with the flags that create a file.
static mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

#define FORWARD_OPEN(name)                                                                                   \
    int name(const char* path, int flags, ...) {                                                             \
        static int (*real)(const char*, int, ...);                                                           \
        if (!real)                                                                                           \
            next(&real, #name);                                              \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        const mode_t mode = mode_of(flags, arguments);                                                       \
        va_end(arguments);                                                                                   \
        return real(served(path), flags, mode);                                                              \
    }
FORWARD_OPEN(open)
FORWARD_OPEN(open64)

#define FORWARD_OPENAT(name)                                                                                 \
    int name(int folder, const char* path, int flags, ...) {                                                 \
        static int (*real)(int, const char*, int, ...);                                                      \
        if (!real)                                                                                           \
            next(&real, #name);                                         \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        const mode_t mode = mode_of(flags, arguments);                                                       \
        va_end(arguments);                                                                                   \
        return real(folder, served(path), flags, mode);                                                      \
    }
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)

// The checked forms a program built with _FORTIFY_SOURCE calls.
#define FORWARD_OPEN_2(name)                                                                                 \
    int name(const char* path, int flags) {                                                                  \
        static int (*real)(const char*, int);                                                                \
        if (!real)                                                                                           \
            next(&real, #name);                                                   \
        return real(served(path), flags);                                                                    \
    }
FORWARD_OPEN_2(__open_2)
FORWARD_OPEN_2(__open64_2)

#define FORWARD_OPENAT_2(name)                                                                               \
    int name(int folder, const char* path, int flags) {                                                      \
        static int (*real)(int, const char*, int);                                                           \
        if (!real)                                                                                           \
            next(&real, #name);                                              \
        return real(folder, served(path), flags);                                                            \
    }
FORWARD_OPENAT_2(__openat_2)
FORWARD_OPENAT_2(__openat64_2)

#define FORWARD_FOPEN(name)                                                                                  \
    FILE* name(const char* path, const char* mode) {                                                         \
        static FILE* (*real)(const char*, const char*);                                                      \
        if (!real)                                                                                           \
            next(&real, #name);                                       \
        return real(served(path), mode);                                                                     \
    }
FORWARD_FOPEN(fopen)
FORWARD_FOPEN(fopen64)
