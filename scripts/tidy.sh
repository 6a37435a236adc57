#!/bin/sh
# clang-tidy (checks in .clang-tidy) over the sources under src/ that a change touched: the
# commits since $TIDY_BASE, else since the merge base with origin/main when that is behind
# HEAD, else the last commit. A changed header brings its own .cpp. At most $TIDY_MAX_FILES
# files are checked, so a large change stays quick. --all checks every source file.
# Needs the compile commands of a configured build ($BUILD_DIR, default build). Fails on a
# finding.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
MAX=${TIDY_MAX_FILES:-40}
TIDY=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$TIDY" ]; then
    echo "tidy: clang-tidy is not installed" >&2
    exit 1
fi
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
    echo "tidy: no $BUILD_DIR/compile_commands.json; configure a build first" >&2
    exit 1
fi

if [ "$1" = "--all" ]; then
    changed=$(git ls-files 'src/*.cpp')
    MAX=100000
else
    base=${TIDY_BASE:-}
    if [ -z "$base" ] && git rev-parse -q --verify origin/main >/dev/null; then
        base=$(git merge-base HEAD origin/main || true)
        [ "$base" = "$(git rev-parse HEAD)" ] && base=""
    fi
    [ -n "$base" ] || base=$(git rev-parse -q --verify HEAD~1 || true)
    if [ -n "$base" ]; then
        changed=$(git diff --name-only --diff-filter=d "$base" HEAD -- src)
    else
        changed=$(git ls-files 'src/*.cpp')
    fi
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
for f in $changed; do
    case $f in
        *.cpp) source=$f ;;
        *.h) source=${f%.h}.cpp ;;
        *) continue ;;
    esac
    # Only what the build compiles: the Qt part is absent from a build without the UI.
    if [ -f "$source" ] && grep -qF "/$source\"" "$BUILD_DIR/compile_commands.json"; then
        echo "$source"
    fi
done | sort -u >"$list"

count=$(wc -l <"$list")
if [ "$count" -eq 0 ]; then
    echo "tidy: no changed source to check"
    exit 0
fi
if [ "$count" -gt "$MAX" ]; then
    echo "tidy: $count changed sources, checking the first $MAX"
fi
echo "tidy: checking $(head -n "$MAX" "$list" | wc -l) source files"
head -n "$MAX" "$list" | xargs -P "$JOBS" -n 1 "$TIDY" -p "$BUILD_DIR" --quiet
echo "tidy: no findings"
