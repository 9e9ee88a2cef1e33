#!/usr/bin/env bash
# Runs a command inside a network namespace of its own that has nothing but loopback, so that
# the tool may bind port 67 and probe addresses without reaching any real network. Needs root;
# without it the test is skipped (exit code 77).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "needs root for a network namespace; skipped" >&2
  exit 77
fi
ns="torva-gui-$$-$RANDOM"
runtime=$(mktemp -d)
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
# A private runtime directory: the single-instance socket of one test never meets another's.
ip netns exec "$ns" env XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$@"
