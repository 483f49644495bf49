#!/bin/sh
# Renders every Grace plot file that the tests left below a directory with
# Grace's batch mode, one PNG image each. Fails when there is no plot file at
# all, when Grace reports anything, or when it writes no image.
#
# usage: render_plots.sh GRACEBAT TESTDIR IMAGEDIR
set -u

gracebat=$1
testdir=$2
imagedir=$3

if [ ! -x "$gracebat" ]; then
    echo "gracebat not found (Debian package grace)"
    exit 1
fi

rm -rf "$imagedir"
mkdir -p "$imagedir"
find "$testdir" -type f -name '*.xmgr' | sort > "$imagedir/plots.txt"

count=0
failed=0
while IFS= read -r plot; do
    count=$((count + 1))
    image="$imagedir/$count.png"
    log="$imagedir/$count.log"
    # The files set no world coordinates; autoscaling shows their data (a
    # file without plot instructions has none to scale to).
    if grep -q '^@ TYPE' "$plot"; then
        scale="autoscale"
    else
        scale="redraw"
    fi
    "$gracebat" "$plot" -pexec "$scale" -hardcopy -hdevice PNG -printfile "$image" \
        > "$log" 2>&1 < /dev/null
    # Grace exits with 0 even after errors: read what it said instead. The
    # Monte Carlo column stands right of a portrait page, which Grace notes
    # as truncated output; that note is no error.
    said=$(grep -v -x -e 'Output is truncated - tune device dimensions' -e '[[:space:]]*' "$log")
    signature=$(dd if="$image" bs=1 skip=1 count=3 2> /dev/null)
    if [ -n "$said" ] || [ ! -s "$image" ] || [ "$signature" != "PNG" ]; then
        failed=$((failed + 1))
        echo "FAILED: $plot"
        [ -n "$said" ] && echo "$said"
        [ -s "$image" ] || echo "no image written"
    fi
done < "$imagedir/plots.txt"

if [ "$count" -eq 0 ]; then
    echo "no plot files below $testdir"
    exit 1
fi
echo "rendered $count plot files, $failed with errors"
[ "$failed" -eq 0 ]
