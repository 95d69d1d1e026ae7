#!/usr/bin/env python3
"""Fails when a source file under src/ outside src/platform/os calls the
system itself: files, mappings, locks, processes, sockets, the terminal,
inotify and polls go through platform/os (the programs in tools/ may call
the system directly).

What a file calls is read from its compiled object (the symbols it leaves
for the C library to give, `nm -u`), so a name in a comment, a string, or a
member function of the same name never counts, and a call through a macro
or an inline function of a header does. Usage:
  only_os_calls_the_system.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys

SYSTEM_CALLS = set("""
open open64 openat creat close close_range read readv pread pread64 preadv
write writev pwrite pwrite64 pwritev lseek lseek64 stat stat64 lstat lstat64
fstat fstat64 fstatat statx statfs fstatfs access faccessat chmod fchmod
fchmodat chown fchown lchown fchownat unlink unlinkat rename renameat
renameat2 link linkat symlink readlink readlinkat mkdir mkdirat rmdir
truncate ftruncate fsync fdatasync sync syncfs fallocate posix_fallocate
posix_fadvise flock fcntl fcntl64 ioctl dup dup2 dup3 pipe pipe2 mkfifo mknod
opendir fdopendir readdir readdir64 closedir scandir chdir fchdir getcwd
realpath umask utime utimes futimens utimensat mkstemp mkostemp
mmap mmap64 munmap mremap msync madvise mprotect
kill fork vfork execv execve execvp execl execlp waitpid wait wait4 system
popen getpid getppid setsid
socket socketpair bind listen accept accept4 connect send recv sendto
recvfrom sendmsg recvmsg shutdown setsockopt getsockopt getpeername
getsockname
isatty tcgetattr tcsetattr tcflush cfmakeraw ttyname
inotify_init inotify_init1 inotify_add_watch inotify_rm_watch
poll ppoll select pselect epoll_create epoll_create1 epoll_ctl epoll_wait
__open_2 __open64_2 __openat_2 __read_chk __pread_chk __pread64_chk
__recv_chk __recvfrom_chk __poll_chk __ppoll_chk __readlink_chk
__getcwd_chk __realpath_chk __fdelt_chk
""".split())

OS_DIR = os.path.join("platform", "os")
OBJECT_DIR = re.compile(r"CMakeFiles/[^/]+\.dir/")


def objects_by_source(build_src):
    """Each object under the build's src/, by the source path it was made
    from (relative to src/): CMake puts it in <folder>/CMakeFiles/<target>.dir/."""
    found = {}
    for root, _, files in os.walk(build_src):
        for name in files:
            if not name.endswith(".cpp.o"):
                continue
            path = os.path.join(root, name)
            rel = OBJECT_DIR.sub("", os.path.relpath(path, build_src))
            found[rel[: -len(".o")]] = path
    return found


def system_calls_of(obj):
    out = subprocess.run(["nm", "-u", obj], capture_output=True, text=True, check=True).stdout
    names = {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}
    return sorted(names & SYSTEM_CALLS)


def main():
    source_dir, build_dir = sys.argv[1], sys.argv[2]
    src = os.path.join(source_dir, "src")
    objects = objects_by_source(os.path.join(build_dir, "src"))
    outside, inside, missing = {}, 0, []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            obj = objects.get(rel)
            if obj is None:
                missing.append(rel)
                continue
            calls = system_calls_of(obj)
            if rel.startswith(OS_DIR + os.sep):
                inside += bool(calls)
            elif calls:
                outside[rel] = calls
    if missing:
        print("no compiled object for: " + ", ".join(missing) + " (build first)")
        return 1
    # The check sees the calls where they belong, so it would see them elsewhere.
    if inside == 0:
        print("no system call found even in platform/os: the check reads nothing")
        return 1
    for rel, calls in sorted(outside.items()):
        print(f"src/{rel} calls the system itself: {' '.join(calls)} (use platform/os)")
    print(f"{len(outside)} files outside platform/os call the system; {inside} files of platform/os do")
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main())
