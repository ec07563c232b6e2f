#!/bin/bash
# The scenario check (make scenarios): every bundled parameter file with seeds
# 1 to 20 for 200 days, two runs at a time, each run judged on what happened.
# The runs and the judgement are granuloma-sweep's (`granuloma-sweep scenarios
# --help` and scripts/granuloma_sweep/scenarios.py say what is judged); this
# keeps the check's command line and environment.
#
# Prints one table row per run and fails unless at least 19 of 20 runs of each
# file (NEEDED) end as intended and every default run passes the area check.
# Usage: scripts/scenarios.sh [RUNNER] [DATA_DIR]
# Environment: SEEDS (default "1 2 ... 20"), SCENARIOS (default "default
# dissemination clearance latent"), JOBS (runs at a time, default 2), NEEDED (runs per
# file that must end as intended, default: all but one in twenty), KEEP (a
# directory that keeps every run's files, one sweep directory per file,
# default a temporary one; a run that finished there is not run again, so an
# interrupted check goes on where it stopped), DAYS (length of the runs,
# default 200; the check is meant for 200).
set -euo pipefail
here=$(dirname "$0")
runner=${1:-build/run/granuloma-run}
data=${2:-data}
# One list of seeds, whether given with spaces or (as seq prints them) lines.
seeds=${SEEDS:-$(seq 1 20)}
read -r -a seedList <<<"${seeds//$'\n'/ }"
seeds=$(IFS=,; echo "${seedList[*]}")
read -r -a scenarios <<<"${SCENARIOS:-default dissemination clearance latent}"
options=(--runner "$runner" --seeds "$seeds" --days "${DAYS:-200}" --jobs "${JOBS:-2}")
[[ -n ${NEEDED:-} ]] && options+=(--needed "$NEEDED")
[[ -n ${KEEP:-} ]] && options+=(--out "$KEEP")
exec "$here/granuloma-sweep" scenarios "$data" --scenarios "${scenarios[@]}" "${options[@]}"
