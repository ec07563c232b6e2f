# A one-node Slurm cluster on this machine, for tests: munged, slurmctld and
# slurmd with every key, socket, pid, state and log file in one directory, and
# ports of their own, so that several such clusters (parallel test runs) and
# a system Slurm do not meet. Needs root (SlurmUser=root) and the Debian
# packages slurm-wlm and munge; no systemd.
#
# Source this file, then:
#   slurm_node_start DIR   starts the daemons and exports SLURM_CONF
#   slurm_node_stop DIR    stops them by their pid files (safe to call twice)
# Call slurm_node_stop from an EXIT trap so that no daemon outlives the test.

# A TCP port nobody listens on now.
_slurm_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

slurm_node_start() {
    local dir=$1
    local host cpus memory ctld_port slurmd_port
    host=$(hostname -s)
    cpus=$(nproc)
    # MB; slightly below the total, as slurmd measures it.
    memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
    ctld_port=$(_slurm_free_port)
    slurmd_port=$(_slurm_free_port)
    while [[ $slurmd_port == "$ctld_port" ]]; do
        slurmd_port=$(_slurm_free_port)
    done
    mkdir -p "$dir/state" "$dir/spool"
    chmod 700 "$dir"

    mungekey -c -k "$dir/munge.key"
    # Each daemon runs in the foreground as a background job of this shell, so
    # its pid is known at once, before it could have written a pid file.
    munged --foreground --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
        --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" \
        --seed-file="$dir/munged.seed" >"$dir/munged.out" 2>&1 &
    echo $! >"$dir/munged.pid"
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -S $dir/munge.socket ]] && break
        sleep 0.1
    done

    cat >"$dir/slurm.conf" <<CONF
ClusterName=grtest
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
SwitchType=switch/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
NodeName=$host CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -c -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
    echo $! >"$dir/slurmctld.pid"
    slurmd -D -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
    echo $! >"$dir/slurmd.pid"

    # Should this shell be killed outright (a test timeout sends SIGKILL, and
    # no trap runs then), a watchdog still stops the daemons.
    local owner=$$
    (
        while kill -0 "$owner" 2>/dev/null; do sleep 1; done
        slurm_node_stop "$dir"
    ) </dev/null >/dev/null 2>&1 &

    # Ready when the node takes jobs.
    local state
    for ((i = 0; i < 120; i++)); do
        state=$(sinfo -h -N -o '%T' 2>/dev/null | head -1)
        if [[ $state == idle* ]]; then
            return 0
        fi
        sleep 0.5
    done
    echo "The test Slurm did not come up (node state '$state'); logs in $dir:" >&2
    tail -n 20 "$dir"/*.log >&2 || true
    return 1
}

# Whether the process runs; a zombie (stopped, not yet reaped) does not.
_slurm_alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

slurm_node_stop() {
    local dir=$1 name pid i
    for name in slurmd slurmctld munged; do
        [[ -f $dir/$name.pid ]] || continue
        pid=$(cat "$dir/$name.pid")
        if [[ $pid =~ ^[0-9]+$ ]] && kill "$pid" 2>/dev/null; then
            for ((i = 0; i < 50; i++)); do
                _slurm_alive "$pid" || break
                sleep 0.1
            done
            if _slurm_alive "$pid"; then
                kill -9 "$pid" 2>/dev/null || true
            fi
        fi
        rm -f "$dir/$name.pid"
    done
}
