# Shared pieces of the granuloma-sweep tests. Source after setting
#   sweep    the granuloma-sweep script
#   runner   the granuloma-run program
#   params   the parameter file of the small sweeps
# It creates $work (removed on exit, after any cleanup the test registers in
# the function test_cleanup) and counts failed checks in $failures.

failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/granuloma-sweep-test.XXXXXX")
test_cleanup() { :; }
_sweeptest_exit() {
    test_cleanup
    rm -rf "$work"
}
trap _sweeptest_exit EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# expect_eq WHAT ACTUAL EXPECTED
expect_eq() {
    if [[ $2 != "$3" ]]; then
        fail "$1: got '$2', expected '$3'"
    fi
}

# expect_file_eq WHAT FILE EXPECTED_TEXT
expect_file_eq() {
    local actual
    actual=$(cat "$2" 2>/dev/null || echo "(no file $2)")
    if [[ $actual != "$3" ]]; then
        fail "$1: $2 differs"
        diff <(echo "$3") <(echo "$actual") >&2 || true
    fi
}

finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# The small sweep of the tests: 2 values x 2 seeds x 1 day.
small_sweep() { # small_sweep OUT [more options]
    local out=$1
    shift
    "$sweep" "$params" --vary Mac.dCCL2=8,32 --seeds 1-2 --days 1 --out "$out" \
        --runner "$runner" "$@"
}

# expect_png WHAT FILE: the file starts with the PNG signature.
expect_png() {
    local magic
    magic=$(head -c 8 "$2" 2>/dev/null | od -An -tx1 | tr -d ' \n')
    expect_eq "$1 ($2) is a PNG" "$magic" 89504e470d0a1a0a
}

# The data rows of a CSV file, sorted (runs append in any order).
sorted_rows() {
    tail -n +2 "$1" | sort
}
