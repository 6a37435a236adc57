#!/bin/sh
# CI extras: the engine and network tests under TSan, short fuzz runs, one benchmark pass.
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
[ "$JOBS" -gt 8 ] && JOBS=8

if [ -d src/engine ] || [ -d src/network ]; then
    BUILD_DIR=build-tsan BUILD_TYPE=Debug sh scripts/build.sh -DVASTREN_TSAN=ON -DVASTREN_BUILD_UI=OFF
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L 'engine|network' --timeout 300
fi

if [ -f fuzz/CMakeLists.txt ]; then
    CC=clang-14 CXX=clang++-14 BUILD_DIR=build-fuzz BUILD_TYPE=RelWithDebInfo sh scripts/build.sh \
        -DVASTREN_BUILD_FUZZ=ON -DVASTREN_BUILD_TESTS=OFF -DVASTREN_BUILD_UI=OFF -DVASTREN_SANITIZE=ON
    for target in build-fuzz/fuzz/fuzz_*; do
        if [ ! -x "$target" ]; then continue; fi
        name=$(basename "$target")
        corpus=build-fuzz/corpus/$name
        mkdir -p "$corpus"
        if [ -x build-fuzz/fuzz/make_seeds ]; then build-fuzz/fuzz/make_seeds "$name" "$corpus"; fi
        "$target" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
            -artifact_prefix=build-fuzz/ "$corpus"
    done
fi

if [ -f bench/CMakeLists.txt ]; then
    BUILD_DIR=build-bench BUILD_TYPE=Release sh scripts/build.sh -DVASTREN_BUILD_BENCH=ON -DVASTREN_BUILD_TESTS=OFF
    for b in build-bench/bench/bench_*; do
        if [ -x "$b" ]; then "$b" --benchmark_min_time=0.2; fi
    done
fi
