/* Preloaded into the arm64 test programs when they run under qemu-user
 * (scripts/test-arm64), never into a build that ships.
 *
 * qemu-user 7.2 answers Qt's probe for pidfd support, waitid(P_PIDFD, ...),
 * from the host kernel ("supported") and then refuses the clone(CLONE_PIDFD)
 * that QProcess makes, so no child process could start. Failing the probe
 * with EINVAL makes Qt start children with plain fork(), which qemu runs.
 *
 * The machine has no binfmt_misc entry for arm64 programs, so a child that
 * is an arm64 program is started through qemu; any other child (Qt's rcc,
 * a script) runs natively and without this library in its environment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char** environ;

long syscall(long number, ...) {
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = EINVAL;
        return -1;
    }
    static long (*real)(long, ...);
    if (!real)
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

static int is_arm64_program(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char header[EI_NIDENT + 4];
    const ssize_t got = read(fd, header, sizeof header);
    close(fd);
    return got == (ssize_t)sizeof header && memcmp(header, ELFMAG, SELFMAG) == 0 &&
           header[EI_CLASS] == ELFCLASS64 && header[EI_DATA] == ELFDATA2LSB &&
           header[EI_NIDENT + 2] == (EM_AARCH64 & 0xff) && header[EI_NIDENT + 3] == 0;
}

static size_t count(char* const list[]) {
    size_t n = 0;
    while (list && list[n])
        ++n;
    return n;
}

typedef int (*execve_fn)(const char*, char* const[], char* const[]);

static int start(const char* path, char* const argv[], char* const envp[]) {
    static execve_fn real;
    if (!real)
        real = (execve_fn)dlsym(RTLD_NEXT, "execve");
    const size_t argc = count(argv), envc = count(envp);
    if (is_arm64_program(path)) {
        /* qemu found `path` in its sysroot first, as it does for every
         * file the program opens; it takes the program itself as given. */
        const char* prefix = getenv("QEMU_LD_PREFIX");
        char in_prefix[PATH_MAX];
        if (prefix && path[0] == '/' &&
            snprintf(in_prefix, sizeof in_prefix, "%s%s", prefix, path) < (int)sizeof in_prefix &&
            access(in_prefix, F_OK) == 0)
            path = in_prefix;
        const char* qemu = getenv("ZORVIK_QEMU");
        char** args = calloc(argc + 5, sizeof *args);
        if (!args)
            return errno = ENOMEM, -1;
        args[0] = (char*)(qemu ? qemu : "/usr/bin/qemu-aarch64-static");
        args[1] = "-0";
        args[2] = (char*)(argc ? argv[0] : path);
        args[3] = (char*)path;
        for (size_t i = 1; i < argc; ++i)
            args[i + 3] = argv[i];
        const int r = real(args[0], args, envp);
        free(args);
        return r;
    }
    char** env = calloc(envc + 1, sizeof *env);
    if (!env)
        return errno = ENOMEM, -1;
    size_t kept = 0;
    for (size_t i = 0; i < envc; ++i)
        if (strncmp(envp[i], "LD_PRELOAD=", 11) != 0)
            env[kept++] = envp[i];
    const int r = real(path, argv, env);
    free(env);
    return r;
}

int execve(const char* path, char* const argv[], char* const envp[]) {
    return start(path, argv, envp);
}

int execv(const char* path, char* const argv[]) {
    return start(path, argv, environ);
}

int execvpe(const char* file, char* const argv[], char* const envp[]) {
    if (strchr(file, '/'))
        return start(file, argv, envp);
    const char* search = getenv("PATH");
    if (!search)
        search = "/usr/local/bin:/usr/bin:/bin";
    char candidate[PATH_MAX];
    for (const char* dir = search;; ++dir) {
        const char* end = strchrnul(dir, ':');
        const int n = snprintf(candidate, sizeof candidate, "%.*s/%s", (int)(end - dir), dir, file);
        if (n > 0 && (size_t)n < sizeof candidate && access(candidate, X_OK) == 0)
            return start(candidate, argv, envp);
        if (!*end)
            break;
        dir = end;
    }
    errno = ENOENT;
    return -1;
}

int execvp(const char* file, char* const argv[]) {
    return execvpe(file, argv, environ);
}
