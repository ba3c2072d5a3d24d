#!/bin/sh
# Runs the cost benchmarks of a built tree (it builds nothing) and prints one
# table of their figures; each program's whole output is kept in a folder
# named at the end. Usage: bench/run.sh [build folder]   (default: build)
set -u
build=${1:-build}
bin="$build/bin"
logs=$(mktemp -d "${TMPDIR:-/tmp}/ve-bench.XXXXXX")
programs="bench_pluginidle bench_boardidle bench_varserver bench_varclient bench_ondrel bench_sessionmemory"
for program in $programs; do
    if [ ! -x "$bin/$program" ]; then
        echo "missing $bin/$program: build the tree first (scripts/setup.sh)" >&2
        exit 1
    fi
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for program in $programs; do
    echo "running $program ..." >&2
    "$bin/$program" >"$logs/$program.txt" 2>&1 || echo "$program failed, see $logs/$program.txt" >&2
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# Every program prints its figures for this table as lines
# "row|what|measured|beside it|ratio or difference|target".
for program in $programs; do grep '^row|' "$logs/$program.txt"; done | awk -F'|' '
    BEGIN { printf "%-44s %-24s %-24s %-12s %s\n", "figure", "measured", "beside it", "ratio", "target" }
    { printf "%-44s %-24s %-24s %-12s %s\n", $2, $3, $4, $5, $6 }'
echo "whole outputs: $logs"
