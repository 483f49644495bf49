#!/bin/sh
# Fails when a 32-bit program imports a C library file call that cannot
# handle inode numbers, sizes or offsets beyond 32 bits (stat, open,
# readdir, ...) in place of its large-file twin (stat64, open64,
# readdir64, ...): such a call refuses valid files with EOVERFLOW.
# Usage: large_file_imports.sh nm program...
nm=$1
shift
calls='stat lstat fstat fstatat __xstat __lxstat __fxstat __fxstatat
       statfs fstatfs statvfs fstatvfs
       open openat creat __open_2 __openat_2 fcntl
       fopen freopen tmpfile mkstemp mkostemp mkstemps mkostemps
       lseek fseeko ftello fgetpos fsetpos truncate ftruncate
       pread pwrite preadv pwritev mmap fallocate posix_fallocate posix_fadvise
       lockf sendfile
       readdir readdir_r scandir scandirat alphasort versionsort getdirentries
       glob globfree ftw nftw'
status=0
for program in "$@"; do
    if ! symbols=$("$nm" -D --undefined-only "$program"); then
        echo "cannot read the imports of $program"
        status=1
        continue
    fi
    imports=$(printf '%s\n' "$symbols" | awk '{ sub(/@.*/, "", $NF); print $NF }')
    for call in $calls; do
        if printf '%s\n' "$imports" | grep -qx -- "$call"; then
            echo "$program imports the 32-bit $call"
            status=1
        fi
    done
done
exit $status
