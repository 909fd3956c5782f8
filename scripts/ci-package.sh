#!/usr/bin/env bash
# The package as a user gets it: build it with `make package`, install it with apt-get, read a
# simulated printer with the installed programs, and remove it again.
#   scripts/ci-package.sh   (root, or sudo for apt-get)
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo

if dpkg -s quorvel >/dev/null 2>&1; then
  echo "quorvel is installed on this machine already; not touching it" >&2
  exit 1
fi
make package
deb=$(ls -t quorvel_*.deb | head -1)
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y quorvel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"
cd "$work"
test "$(command -v quorvel-cli)" = /usr/bin/quorvel-cli
quorvel-cli --version
man -w quorvel-cli >/dev/null

# A printer with 5 daily reports on a pseudo-terminal, read whole into a fresh archive.
quorvel-sim generate --out gen --files 5 --seed 3 --unique ABC12345678 >/dev/null
mkdir -p sim/ecopy && find gen -name '[0-9][0-9][0-9][0-9].txt' -exec cp {} sim/ecopy/ \;
cp gen/idhist.txt sim/ecopy/
echo ABC12345678 > sim/unique.txt; echo 8 > sim/status.txt
quorvel-sim printer --data sim --link "$work/tty" > sim.out &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/tty" ] && break; sleep 0.1; done
QUORVEL_DATA_ROOT="$work/archive" quorvel-cli import --device printer --data ecopy --port "$work/tty" \
  --all --summary --timeout 3000 --quiet
count=$(find "$work/archive/CDData/ABC12345678" -name '[0-9][0-9][0-9][0-9].txt' | wc -l)
[ "$count" -eq 5 ] || { echo "the import stored $count files, not 5" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen QUORVEL_DATA_ROOT="$work/archive" QUORVEL_SCREENSHOT="$work/shot.png" quorvel
[ -s "$work/shot.png" ]

kill "$sim_pid"; sim_pid=""
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y quorvel
! dpkg -s quorvel >/dev/null 2>&1 || { echo "quorvel is still installed" >&2; exit 1; }
[ ! -e /usr/bin/quorvel-cli ]
echo "ok: $deb installed, used against the simulator and removed"
