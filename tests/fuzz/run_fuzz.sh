#!/bin/sh
# Runs every fuzz harness for a set time, all at once, each on its own
# corpus seeded from the test fixtures and the examples (kivar) or from
# generated spectra and peak lists (peakint). Findings (crash-, timeout-,
# leak-, oom- files) go to BUILD/artifacts; the script fails when there is one.
#
# usage: run_fuzz.sh BUILD SECONDS
set -u

build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/kivar" "$seeds/peakint_spectrum" "$seeds/peakint_peaklist" "$build/artifacts"
# Inputs found earlier are fixtures too (tests/fixtures/fuzz/TARGET).
find "$root/tests/fixtures" "$root/examples" -type f -name '*.in' |
while IFS= read -r f; do
    cp "$f" "$seeds/kivar/$(echo "$f" | sed "s|^$root/||; s|/|_|g")"
done
"$build/fuzz_seeds" "$seeds/peakint_spectrum" "$seeds/peakint_peaklist" || exit 1
for target in peakint_spectrum peakint_peaklist; do
    [ -d "$root/tests/fixtures/fuzz/$target" ] &&
        cp "$root/tests/fixtures/fuzz/$target"/* "$seeds/$target/" 2> /dev/null
done

# The harnesses write their inputs and the runs' outputs below scratch/.
rm -rf "$build/scratch"
mkdir -p "$build/scratch"
cd "$build/scratch" || exit 1
pids=""
for target in kivar peakint_spectrum peakint_peaklist; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    # -rss_limit_mb: far above a short run; an input that needs more is a finding.
    "$build/fuzz_$target" "$corpus" "$seeds/$target" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
        -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
        > "$build/$target.log" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
for target in kivar peakint_spectrum peakint_peaklist; do
    echo "== $target: $(grep -c '' "$build/$target.log") log lines, $(ls "$build/corpus/$target" | wc -l) corpus files"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$build/$target.log" | head -5
done
found=$(ls "$build/artifacts" | wc -l)
echo "findings in $build/artifacts: $found"
[ "$status" -eq 0 ] && [ "$found" -eq 0 ]
