#!/usr/bin/env bash
# Runs a command inside a network namespace of its own that has nothing but loopback, so that
# the tool may bind port 67 and probe addresses without reaching any real network. As root the
# namespace is an ip-netns one; an ordinary user gets it inside a user namespace of their own
# (unshare), where the command may bind port 67 too. Where neither can be made, the test is
# skipped (exit code 77).
set -euo pipefail
runtime=$(mktemp -d)
if [ "$(id -u)" != 0 ]; then
  trap 'rm -rf "$runtime"' EXIT
  if ! unshare --user --map-root-user --net true 2>/dev/null; then
    echo "no user namespace can be made here; skipped" >&2
    exit 77
  fi
  # A private runtime directory: the single-instance socket of one test never meets another's.
  exec unshare --user --map-root-user --net sh -c 'ip link set lo up && exec "$@"' sh \
    env XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$@"
fi
ns="torva-gui-$$-$RANDOM"
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up
# A private runtime directory: the single-instance socket of one test never meets another's.
ip netns exec "$ns" env XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$@"
