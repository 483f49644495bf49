#!/bin/sh
# Fails when a 32-bit program imports a call that cannot handle what lies
# beyond 32 bits in place of its large-file or 64-bit-time twin:
# - C library file calls (stat, open, readdir, ...) refuse files whose inode
#   numbers, sizes or offsets need 64 bits (EOVERFLOW);
# - calls with a 32-bit time_t (time, clock_gettime, the stat64 family of
#   32-bit time, ...) fail on dates after 2038-01-19, the stat family on
#   any file dated so;
# - the C++ library's std::filesystem operations and system_clock::now are
#   built on those 32-bit time calls.
# Usage: imports_32bit.sh nm program...
nm=$1
shift
file_calls='stat lstat fstat fstatat __xstat __lxstat __fxstat __fxstatat
       statfs fstatfs statvfs fstatvfs
       open openat creat __open_2 __openat_2 fcntl
       fopen freopen tmpfile mkstemp mkostemp mkstemps mkostemps
       lseek fseeko ftello fgetpos fsetpos truncate ftruncate
       pread pwrite preadv pwritev mmap fallocate posix_fallocate posix_fadvise
       lockf sendfile
       readdir readdir_r scandir scandirat alphasort versionsort getdirentries
       glob globfree ftw nftw'
time_calls='time stime clock_gettime clock_settime clock_getres clock_nanosleep
       gettimeofday settimeofday adjtime difftime mktime timegm timelocal
       localtime localtime_r gmtime gmtime_r ctime ctime_r timespec_get
       nanosleep utime utimes futimes lutimes futimesat futimens utimensat
       stat64 lstat64 fstat64 fstatat64 __xstat64 __lxstat64 __fxstat64 __fxstatat64
       fcntl64 ioctl select pselect ppoll sigtimedwait getitimer setitimer
       getrusage wait3 wait4 timer_settime timer_gettime timerfd_settime
       timerfd_gettime sched_rr_get_interval sem_timedwait
       pthread_cond_timedwait pthread_mutex_timedlock'
status=0
for program in "$@"; do
    if ! symbols=$("$nm" -D --undefined-only "$program") ||
       ! names=$("$nm" -DC --undefined-only "$program"); then
        echo "cannot read the imports of $program"
        status=1
        continue
    fi
    imports=$(printf '%s\n' "$symbols" | awk '{ sub(/@.*/, "", $NF); print $NF }')
    for call in $file_calls $time_calls; do
        if printf '%s\n' "$imports" | grep -qx -- "$call"; then
            echo "$program imports the 32-bit $call"
            status=1
        fi
    done
    # Demangled: every std::filesystem operation but those of path itself
    # (names alone, no file system), and the system clock.
    cxx=$(printf '%s\n' "$names" | sed -e 's/^ *U //' -e 's/@.*//' |
          grep -E '^std::filesystem::|^std::chrono::([^:]*::)?system_clock::now\(' |
          grep -Ev '^std::filesystem::(__cxx11::)?(path|filesystem_error)::')
    if [ -n "$cxx" ]; then
        printf '%s\n' "$cxx" | sed "s|^|$program imports the C++ library's |"
        status=1
    fi
done
exit $status
