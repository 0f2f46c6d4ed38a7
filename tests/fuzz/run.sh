#!/bin/sh
# Builds the note file's fuzz target with clang in a build folder of its own
# and runs it for a bounded number of inputs and time. Usage:
#   run.sh SOURCE-DIR BUILD-DIR [RUNS [SECONDS]]
# Exit status 77 (skipped) where clang or its libFuzzer runtime is missing.
set -eu
source_dir=$1
build_dir=$2
runs=${3:-200000}
seconds=${4:-60}
clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
    echo "skipped: clang++ is not installed (packages clang, libclang-rt-dev)"
    exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
if ! "$clang" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
    echo "skipped: $clang has no libFuzzer runtime (package libclang-rt-dev):"
    cat "$probe/log"
    exit 77
fi
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$clang" -DBUILD_TESTING=OFF -DVERGAS_FUZZ=ON >"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }
cmake --build "$build_dir" --target fuzz_notefile >>"$build_dir.log" 2>&1 ||
    { cat "$build_dir.log"; exit 1; }
mkdir -p "$build_dir/corpus"
# A crash, a leak, undefined behaviour or a failed property ends the run
# with a non-zero status and the input that caused it in the build folder.
cd "$build_dir"
exec ./tests/fuzz/fuzz_notefile -runs="$runs" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build_dir/" "$build_dir/corpus"
