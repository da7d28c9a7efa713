// A small read-only FUSE file system for tests of a network mount that stops answering.
//
//   blocking_fs MOUNTPOINT [local]
//
// It serves a fixed tree (bookmarked/inside.txt, docs/note.txt) under the subtype "sshfs", so the mount table
// lists it as "fuse.sshfs", a remote file system. With "local" it passes for a disk instead: the subtype
// "exfat" with the source "/dev/blocking-disk", and the tree holds the trash of the user who runs it
// (.Trash-UID/files/stuck.txt and its record). Every entry belongs to that user. The test drives it through standard input, one word a
// line:
//   block    every later call waits until "release" (or until the kernel interrupts it: its caller
//            is being killed)
//   deafen   as block, but the kernel's interrupts are ignored too: a server that answers nothing at
//            all, whose callers stay in the kernel until "release", killed or not
//   release  waiting calls go on and new calls answer at once
// and reads its standard output: "mounted" once the mount is in place, "ok COMMAND" once a command has
// taken effect (a call made after that is held or answered accordingly), and "blocked TID PATH" each time a
// call starts waiting, TID being the thread that made the call (its id in the mount's PID namespace). At the end of standard input (the test ended or died) it releases every call and
// unmounts itself lazily, so a blocked mount never outlives its test.
#define FUSE_USE_VERSION 312

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t gate_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gate_opened = PTHREAD_COND_INITIALIZER;
static bool gate_closed = false;
static bool interrupts_ignored = false;
static const char* mount_point = NULL;

// Holds the calling FUSE thread while the gate is closed. False when the kernel interrupted the call
// because its caller is being killed (a program ending while its call is held): the call then answers
// EINTR, as a file system that honours interrupts does. Without that, the kernel waits for the answer
// and the ending program's process could not be reaped until the gate opened.
static bool pass_gate(const char* path) {
    pthread_mutex_lock(&gate_mutex);
    if (gate_closed) {
        printf("blocked %ld %s\n", (long)fuse_get_context()->pid, path);
        fflush(stdout);
    }
    while (gate_closed && (interrupts_ignored || !fuse_interrupted())) {
        // Interrupts arrive as a flag on the request, so the wait looks at it every 50 ms.
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 50000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        pthread_cond_timedwait(&gate_opened, &gate_mutex, &until);
    }
    const bool passed = !gate_closed;
    pthread_mutex_unlock(&gate_mutex);
    return passed;
}

static void set_gate(bool closed, bool ignoring_interrupts) {
    pthread_mutex_lock(&gate_mutex);
    gate_closed = closed;
    interrupts_ignored = ignoring_interrupts;
    pthread_cond_broadcast(&gate_opened);
    pthread_mutex_unlock(&gate_mutex);
}

struct node {
    const char* path;
    const char* content; // NULL for a folder
};

// The trash's entries are named when the helper starts (see name_trash); a remote mount has none.
static char trash_folder[64];
static char trash_files[80];
static char trash_item[96];
static char trash_info[80];
static char trash_record[112];

static struct node tree[] = {
    {"/", NULL},
    {"/bookmarked", NULL},
    {"/bookmarked/inside.txt", "inside\n"},
    {"/docs", NULL},
    {"/docs/note.txt", "note\n"},
    {trash_folder, NULL},
    {trash_files, NULL},
    {trash_item, "stuck\n"},
    {trash_info, NULL},
    {trash_record, "[Trash Info]\nPath=/stuck.txt\nDeletionDate=2026-01-02T03:04:05\n"},
};
static size_t tree_size = 5; // the trash's entries follow only on a local mount

static void name_trash(void) {
    snprintf(trash_folder, sizeof trash_folder, "/.Trash-%u", (unsigned)getuid());
    snprintf(trash_files, sizeof trash_files, "%s/files", trash_folder);
    snprintf(trash_item, sizeof trash_item, "%s/stuck.txt", trash_files);
    snprintf(trash_info, sizeof trash_info, "%s/info", trash_folder);
    snprintf(trash_record, sizeof trash_record, "%s/stuck.txt.trashinfo", trash_info);
    tree_size = sizeof tree / sizeof tree[0];
}

static const struct node* find(const char* path) {
    for (size_t i = 0; i < tree_size; ++i) {
        if (strcmp(tree[i].path, path) == 0)
            return &tree[i];
    }
    return NULL;
}

// The name of `child` when it lies directly in the folder `parent`, else NULL.
static const char* child_name(const char* parent, const char* child) {
    const size_t length = strcmp(parent, "/") == 0 ? 0 : strlen(parent);
    if (strncmp(child, parent, length) != 0 || child[length] != '/' || child[length + 1] == '\0')
        return NULL;
    const char* name = child + length + 1;
    return strchr(name, '/') ? NULL : name;
}

static void* fs_init(struct fuse_conn_info* connection, struct fuse_config* config) {
    (void)connection;
    // Every lookup reaches this process, so that a blocked gate blocks it.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->kernel_cache = 0;
    // The kernel's interrupts reach the call's thread (see pass_gate).
    config->intr = 1;
    config->intr_signal = SIGUSR1;
    return NULL;
}

static int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    if (!pass_gate(path))
        return -EINTR;
    const struct node* node = find(path);
    if (!node)
        return -ENOENT;
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (node->content) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_size = (off_t)strlen(node->content);
    } else {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    }
    return 0;
}

static int fs_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (!pass_gate(path))
        return -EINTR;
    const struct node* folder = find(path);
    if (!folder)
        return -ENOENT;
    if (folder->content)
        return -ENOTDIR;
    fill(buffer, ".", NULL, 0, 0);
    fill(buffer, "..", NULL, 0, 0);
    for (size_t i = 0; i < tree_size; ++i) {
        const char* name = child_name(path, tree[i].path);
        if (name)
            fill(buffer, name, NULL, 0, 0);
    }
    return 0;
}

static int fs_open(const char* path, struct fuse_file_info* fi) {
    if (!pass_gate(path))
        return -EINTR;
    const struct node* node = find(path);
    if (!node)
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

static int fs_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)fi;
    if (!pass_gate(path))
        return -EINTR;
    const struct node* node = find(path);
    if (!node || !node->content)
        return -ENOENT;
    const size_t length = strlen(node->content);
    if ((size_t)offset >= length)
        return 0;
    if (size > length - (size_t)offset)
        size = length - (size_t)offset;
    memcpy(buffer, node->content + offset, size);
    return (int)size;
}

static int fs_statfs(const char* path, struct statvfs* st) {
    if (!pass_gate(path))
        return -EINTR;
    memset(st, 0, sizeof *st);
    st->f_bsize = 4096;
    st->f_namemax = 255;
    return 0;
}

static int fs_getxattr(const char* path, const char* name, char* value, size_t size) {
    (void)name;
    (void)value;
    (void)size;
    if (!pass_gate(path))
        return -EINTR;
    return -ENODATA;
}

static int fs_listxattr(const char* path, char* list, size_t size) {
    (void)list;
    (void)size;
    if (!pass_gate(path))
        return -EINTR;
    return 0;
}

static int fs_access(const char* path, int mask) {
    if (!pass_gate(path))
        return -EINTR;
    if (!find(path))
        return -ENOENT;
    return (mask & W_OK) ? -EROFS : 0;
}

static const struct fuse_operations operations = {
    .init = fs_init,
    .getattr = fs_getattr,
    .readdir = fs_readdir,
    .open = fs_open,
    .opendir = NULL,
    .read = fs_read,
    .statfs = fs_statfs,
    .getxattr = fs_getxattr,
    .listxattr = fs_listxattr,
    .access = fs_access,
};

// Reads the test's commands until the end of standard input, then releases and unmounts.
static void* control(void* session) {
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        const char* taken = NULL;
        if (strncmp(line, "block", 5) == 0) {
            set_gate(true, false);
            taken = "block";
        } else if (strncmp(line, "deafen", 6) == 0) {
            set_gate(true, true);
            taken = "deafen";
        } else if (strncmp(line, "release", 7) == 0) {
            set_gate(false, false);
            taken = "release";
        }
        // The test goes on once the gate is as it asked: the command travels through a pipe to this
        // thread, and a call the program makes meanwhile would otherwise pass a gate meant to hold it.
        if (taken) {
            printf("ok %s\n", taken);
            fflush(stdout);
        }
    }
    set_gate(false, false);
    fuse_exit((struct fuse*)session);
    // The loop ends when the mount goes; a lazy unmount ends it even while the program still holds
    // descriptors on it.
    if (umount2(mount_point, MNT_DETACH) != 0) {
        char* const argv[] = {"fusermount3", "-u", "-z", (char*)mount_point, NULL};
        if (fork() == 0) {
            execvp(argv[0], argv);
            _exit(127);
        }
    }
    return NULL;
}

// libfuse tells a worker thread that the kernel interrupted its call (the caller is being killed) with
// SIGUSR1; the flag that pass_gate reads is all the work there is, so the signal only has to be survived.
static void on_interrupt_signal(int signal_number) {
    (void)signal_number;
}

static void install_interrupt_handling(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
}

int main(int argc, char** argv) {
    const bool local = argc == 3 && strcmp(argv[2], "local") == 0;
    if (argc != 2 && !local) {
        fprintf(stderr, "usage: blocking_fs MOUNTPOINT [local]\n");
        return 2;
    }
    mount_point = argv[1];
    if (local)
        name_trash();
    // The handler goes in with the session, before any worker thread could be signalled: otherwise the
    // default action of SIGUSR1 ends the helper and leaves a mount that answers ENOTCONN.
    char* fuse_argv[] = {argv[0], "-o",
                         local ? "subtype=exfat,fsname=/dev/blocking-disk"
                               : "subtype=sshfs,fsname=sftp://blocking-server/share",
                         NULL};
    struct fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
    install_interrupt_handling();
    struct fuse* fs = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fs)
        return 1;
    if (fuse_mount(fs, mount_point) != 0) {
        fprintf(stderr, "blocking_fs: cannot mount %s\n", mount_point);
        fuse_destroy(fs);
        return 3;
    }
    printf("mounted\n");
    fflush(stdout);
    pthread_t controller;
    pthread_create(&controller, NULL, control, fs);
    pthread_detach(controller);
    struct fuse_loop_config* config = fuse_loop_cfg_create();
    const int result = fuse_loop_mt(fs, config);
    fuse_loop_cfg_destroy(config);
    fuse_unmount(fs);
    fuse_destroy(fs);
    return result == 0 ? 0 : 1;
}
