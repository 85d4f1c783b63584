#!/usr/bin/env bash
# Loads the word index from a 100,000-file media tree and lists the same tree with `find`, in one run,
# then runs the catalogue benchmarks (scan, walk, lookups) on that tree.
#
#   bench/scan_vs_find.sh [BUILD_DIR]      (default: build-bench, configured as Release)
#
# The tree is made once in a temporary folder and removed at the end. Timings are with a warm file
# cache (hyperfine's warm-up runs, or a first untimed run when hyperfine is missing).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build-bench}
RUNS=${RUNS:-30}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target catalogue_bench >/dev/null
BIN="$BUILD_DIR/bench/catalogue_bench"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tindrel-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/KsMedia"
"$BIN" --make-tree="$TREE"

echo "machine: $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
echo "files in tree: $(find "$TREE" -type f | wc -l)"

FIND_CMD="find $TREE -type f | wc -l"
SCAN_CMD="$BIN --scan-once=$TREE"
if command -v hyperfine >/dev/null; then
    hyperfine --warmup 5 --runs "$RUNS" --export-json "$WORK/times.json" "$FIND_CMD" "$SCAN_CMD"
    python3 - "$WORK/times.json" <<'EOF' || true
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print(f"{r['command'].split()[0]:>40}: median {r['median'] * 1000:7.1f} ms, min {r['min'] * 1000:7.1f} ms")
print(f"scan / find: median {results[1]['median'] / results[0]['median']:.2f}x, "
      f"min {results[1]['min'] / results[0]['min']:.2f}x")
EOF
else
    # Median of RUNS wall-clock timings of each command.
    time_median() {
        local cmd=$1 samples=()
        bash -c "$cmd" >/dev/null
        for _ in $(seq "$RUNS"); do
            local start end
            start=$(date +%s.%N)
            bash -c "$cmd" >/dev/null
            end=$(date +%s.%N)
            samples+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", (e - s) * 1000 }')")
        done
        printf '%s\n' "${samples[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]}'
    }
    FIND_MS=$(time_median "$FIND_CMD")
    SCAN_MS=$(time_median "$SCAN_CMD")
    echo "find: median $FIND_MS ms; scan: median $SCAN_MS ms;" \
        "scan / find: $(awk -v s="$SCAN_MS" -v f="$FIND_MS" 'BEGIN { printf "%.2f", s / f }')x"
fi

"$BIN" --tree="$TREE" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
