#!/usr/bin/env bash
# The GUI tests as an ordinary user: run as root, they run again as nobody, from copies of the
# two programs in a directory nobody can read, inside a user and network namespace of nobody's
# own (in_netns.sh). Nothing of them needs more: the port and the address check are those of a
# namespace that holds only loopback. Skipped (77) where nobody or setpriv is missing, and when
# run by an ordinary user, whose torva_gui_tests are already these.
#   as_ordinary_user.sh GUI-TESTS TORVA
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tests=$1
torva=$2
if [ "$(id -u)" != 0 ]; then
  echo "not root: torva_gui_tests already ran as this ordinary user; skipped" >&2
  exit 77
fi
if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
  echo "needs setpriv and the user nobody; skipped" >&2
  exit 77
fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
chmod 755 "$copy"
cp "$tests" "$copy/gui_tests"
cp "$torva" "$copy/torva"
cp "$here/in_netns.sh" "$copy/in_netns.sh"
# The programs' folder is not nobody's to write, as an installed program's is not: the packet
# log goes to nobody's state folder, which nobody may write, as a user's own may.
mkdir "$copy/state"
chown nobody:nogroup "$copy/state"
cd "$copy"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -u TORVA_SCREENSHOT_DIR HOME="$copy" XDG_STATE_HOME="$copy/state" TORVA_BINARY="$copy/torva" \
  bash "$copy/in_netns.sh" "$copy/gui_tests"
