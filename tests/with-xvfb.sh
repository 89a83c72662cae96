#!/usr/bin/env bash
# Runs a command under a virtual X server of its own. The server chooses a
# free display number itself (-displayfd), so that many such runs can start
# at the same time (xvfb-run -a can hand two of them the same number). The
# server is not reset when its last client leaves, so that a test that opens
# one window after another never meets a server in the middle of its reset.
# The command's exit status is the script's. The server is asked to stop
# when the command ends and killed after a short grace period: nothing here
# waits without a bound.
set -u
out=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$out" 2>/dev/null &
server=$!
stop_server() {
  kill -TERM "$server" 2>/dev/null
  for _ in $(seq 1 20); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$out"
}
trap stop_server EXIT
# The number is written once the server accepts clients.
for _ in $(seq 1 600); do
  [ -s "$out" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-xvfb: the virtual X server did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$out" ] || { echo "with-xvfb: the virtual X server did not start" >&2; exit 1; }
# The test programs keep only a display named here (tests/no_user_display.cpp).
display=":$(head -n 1 "$out")"
DISPLAY="$display" MORVELIN_VIRTUAL_DISPLAY="$display" "$@"
