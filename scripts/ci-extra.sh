#!/bin/sh
# CI extras: clang-tidy on the changed sources, the threaded subsystems under TSan, short
# fuzz runs, the table of benchmark figures and a short pass of the other benchmarks. Each
# build makes only the targets it runs, to stay well inside CI's time on 2 cores.
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
[ "$JOBS" -gt 8 ] && JOBS=8

# The compile commands of the main build (build/, made by scripts/test.sh).
JOBS=$JOBS sh scripts/tidy.sh

BUILD_DIR=build-tsan BUILD_TYPE=Debug sh scripts/configure.sh -DVASTREN_TSAN=ON -DVASTREN_BUILD_UI=OFF
cmake --build build-tsan -j "$JOBS" --target test_engine test_network test_session test_testserver
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L 'engine|network|session|testserver' \
    --timeout 300

CC=clang-14 CXX=clang++-14 BUILD_DIR=build-fuzz BUILD_TYPE=RelWithDebInfo sh scripts/configure.sh \
    -DVASTREN_BUILD_FUZZ=ON -DVASTREN_BUILD_TESTS=OFF -DVASTREN_BUILD_UI=OFF -DVASTREN_SANITIZE=ON
FUZZ_TARGETS=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\|make_seeds\):.*/\1/p')
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$JOBS" --target $FUZZ_TARGETS
for target in build-fuzz/fuzz/fuzz_*; do
    if [ ! -x "$target" ]; then continue; fi
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    if [ -x build-fuzz/fuzz/make_seeds ]; then build-fuzz/fuzz/make_seeds "$name" "$corpus"; fi
    if [ -d "fuzz/files/corpus/$name" ]; then cp "fuzz/files/corpus/$name"/* "$corpus"/; fi
    "$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -artifact_prefix=build-fuzz/ "$corpus"
done

# The benchmarks were built with the tests (build/). Those with a goal run once as a table
# beside their baselines (shown, not judged: CI machines vary); one short pass of the
# others shows they run.
if [ -x build/bench/figure_table ]; then
    build/bench/figure_table
    TABLE="-$(build/bench/figure_table --names)"
fi
for b in build/bench/bench_*; do
    if [ -x "$b" ]; then "$b" --benchmark_min_time=0.1 --benchmark_filter="${TABLE:-.}"; fi
done

# The client next to a minimal Qt window, once (about 35 s); the numbers are shown, not judged.
if [ -x build/bench/measure_startup ]; then build/bench/measure_startup || true; fi
