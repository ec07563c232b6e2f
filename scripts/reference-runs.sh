#!/usr/bin/env bash
# A fixed set of runs whose statistics and state files must not change when
# the code is only reorganised: the bundled parameter files, a resumed run and
# a run with interventions. Run it with the runner before and after a change
# and compare the two directories:
#   scripts/reference-runs.sh OLD/granuloma-run /tmp/before
#   scripts/reference-runs.sh build/run/granuloma-run /tmp/after
#   diff -r /tmp/before /tmp/after && echo same
# Extra runner options (for example --plain-substeps) go after the directory.
set -euo pipefail
runner=$1 out=$2
shift 2
data=$(cd "$(dirname "$0")/../data" && pwd)
days=${DAYS:-100}
common=(--days "$days" --csv-interval 144 --state-interval 2880 --test1 m,1,144 --test2 a,1,144 "$@")
mkdir -p "$out"
run() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    "$runner" "$@" "${common[@]}" -o "$out/$name" >/dev/null
}
run default "$data/default.xml" -s 1
run dissemination "$data/dissemination.xml" -s 2
run clearance "$data/clearance.xml" -s 3
run latent "$data/latent.xml" -s 4
run resumed "$data/default.xml" -l "$out/default/020d00h00m.state"
run interventions "$data/default.xml" -s 5 --at 10:Mac.dTNF=0 --at 20:Tcell.probRec=0
