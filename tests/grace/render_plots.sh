#!/bin/sh
# Renders every Grace plot file that the tests left below a directory with
# Grace's batch mode, as written, one PNG image each, and saves the state Grace
# drew it in. Fails when there is no plot file at all, when Grace reports
# anything, when it writes no image, or when the drawn world does not show
# the file's points and curves: every point must lie inside the world, and
# the points must span at least a tenth of it in each direction where they
# spread (an empty 0-1 frame fails both for most data).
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

# Prints nothing when the world of the saved state (its "@    world" line)
# shows the points of the plot file (its lines of numbers after a tab),
# otherwise what is wrong.
world_shows_data() {
    awk -v saved="$2" '
        /^\t/ && NF >= 2 {
            x = $1 + 0; y = $2 + 0
            if (n == 0 || x < x0) x0 = x
            if (n == 0 || x > x1) x1 = x
            if (n == 0 || y < y0) y0 = y
            if (n == 0 || y > y1) y1 = y
            n++
        }
        END {
            if (n == 0) exit 0
            while ((getline line < saved) > 0)
                if (line ~ /^@ +world /) {
                    sub(/^@ +world /, "", line)
                    split(line, w, /, */)
                }
            if (!(4 in w)) { print "no world in the saved state"; exit 0 }
            if (x0 < w[1] || x1 > w[3] || y0 < w[2] || y1 > w[4])
                printf "points %g..%g x %g..%g outside the world %g, %g, %g, %g\n",
                       x0, x1, y0, y1, w[1], w[2], w[3], w[4]
            else if ((x1 > x0 && (x1 - x0) < 0.1 * (w[3] - w[1])) ||
                     (y1 > y0 && (y1 - y0) < 0.1 * (w[4] - w[2])))
                printf "points %g..%g x %g..%g lost in the world %g, %g, %g, %g\n",
                       x0, x1, y0, y1, w[1], w[2], w[3], w[4]
        }' "$1"
}

rm -rf "$imagedir"
mkdir -p "$imagedir"
find "$testdir" -type f -name '*.xmgr' | sort > "$imagedir/plots.txt"

count=0
failed=0
while IFS= read -r plot; do
    count=$((count + 1))
    image="$imagedir/$count.png"
    log="$imagedir/$count.log"
    saved="$imagedir/$count.agr"
    "$gracebat" "$plot" -saveall "$saved" -hardcopy -hdevice PNG -printfile "$image" \
        > "$log" 2>&1 < /dev/null
    # Grace exits with 0 even after errors: read what it said instead. The
    # Monte Carlo column stands right of a portrait page, which Grace notes
    # as truncated output; that note is no error.
    said=$(grep -v -x -e 'Output is truncated - tune device dimensions' -e '[[:space:]]*' "$log")
    signature=$(dd if="$image" bs=1 skip=1 count=3 2> /dev/null)
    shown=$(world_shows_data "$plot" "$saved")
    if [ -n "$said" ] || [ ! -s "$image" ] || [ "$signature" != "PNG" ] || [ -n "$shown" ]; then
        failed=$((failed + 1))
        echo "FAILED: $plot"
        [ -n "$said" ] && echo "$said"
        [ -s "$image" ] || echo "no image written"
        [ -n "$shown" ] && echo "$shown"
    fi
done < "$imagedir/plots.txt"

if [ "$count" -eq 0 ]; then
    echo "no plot files below $testdir"
    exit 1
fi
echo "rendered $count plot files, $failed with errors"
[ "$failed" -eq 0 ]
