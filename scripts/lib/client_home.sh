# Sourced by the runs of the real client (scripts/run and the GUI process tests): the per-user
# folders of one run under one folder, and the stand-in service beside it.

# Makes the folders under ROOT, exports them for the client and the stand-in, and moves into
# ROOT/work, so that nothing lands in the caller's folder.
enter_client_home() {
  local root=$1
  mkdir -p "$root/home" "$root/tmp" "$root/runtime" "$root/locks" "$root/work"
  chmod 700 "$root/runtime"
  export TRELVIO_PROFILE_ROOT="$root/home" TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/runtime" TRELVIO_LOCK_DIR="$root/locks"
  cd "$root/work"
}

# Starts the stand-in service STUB with its SCRIPT, output to LOG, once it holds the client's
# fixed ports (one holder at a time across the build trees, as in the tests; the lock is held
# until the caller ends); sets stub_pid and returns when the service listens, 1 when it ended.
start_stub_service() {
  local stub=$1 script=$2 log=$3
  exec {stub_lock_fd}>/tmp/trelvio-fixed-ports.lock
  flock "$stub_lock_fd"
  "$stub" --script "$script" >"$log" 2>&1 </dev/null &
  stub_pid=$!
  for _ in $(seq 1 50); do
    grep -q "^core-port" "$log" 2>/dev/null && return 0
    kill -0 "$stub_pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  grep -q "^core-port" "$log" 2>/dev/null
}
