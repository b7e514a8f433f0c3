#!/usr/bin/env bash
# Runs a command in a throwaway Debian 12 system, so that installing and
# purging packages never touches the machine's own:
#  - the base system is made once by mmdebstrap from Debian's registry (the
#    apt variant and tests/deb/testbed.packages) and kept as a tarball in
#    STATE, named by the release and a hash of what went into it;
#  - each run unpacks a fresh copy of it in STATE/runs/, copies INPUT into
#    it as /srv/input, and runs COMMAND there as root through chroot, in
#    mount and PID namespaces of its own: its /proc, /dev and /dev/pts exist
#    only inside, so no mount outlives the run or is seen by the machine,
#    and every process of the run ends with it;
#  - the copy is removed when the run ends; one left by a run that was
#    killed is removed by the next run in the same STATE.
# Two clones have two STATE folders and share nothing; runs in one STATE
# share only the base tarball, made under a lock. When the system cannot be
# made or entered, it says why and exits 3: it never runs COMMAND on the
# machine itself. Needs root, for chroot and for the unpacked files' owners.
# usage: tests/deb/testbed.sh STATE INPUT COMMAND [ARGUMENT...]
#        (COMMAND is a path inside the system, e.g. /srv/input/run.sh)
set -euo pipefail

release=bookworm
# Debian's apt variant, with apt's package lists kept for the runs.
options=(--mode=unshare --variant=apt --skip=cleanup/apt/lists)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

cannot() {
  echo "testbed: cannot make the throwaway Debian 12 system: $*" >&2
  exit 3
}

# Inside the namespaces (the script runs itself here through unshare, as PID
# 1): a /dev of its own with the host's harmless nodes, a new devpts, then
# the command in a clean environment.
if [ "${1:-}" = --enter ]; then
  root=$2
  shift 2
  mount -t tmpfs -o mode=755,nosuid,size=64m testbed-dev "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 testbed-devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777,nosuid,nodev testbed-shm "$root/dev/shm"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LC_ALL=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive "$@"
fi

if [ "$#" -lt 3 ]; then
  echo "usage: $0 STATE INPUT COMMAND [ARGUMENT...]" >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || cannot "it needs root (chroot, and the owners of the system's files); run as root"
command -v mmdebstrap > /dev/null || cannot "mmdebstrap is not installed (scripts/install-deps.sh installs it)"
unshare --mount --pid --fork true 2> /dev/null \
  || cannot "this machine refuses new mount and PID namespaces (unshare --mount --pid --fork)"
[ -d "$2" ] || cannot "no input folder $2"
mkdir -p "$1"
state=$(cd "$1" && pwd)
input=$(cd "$2" && pwd)
shift 2

# The base system's name says what it holds.
mapfile -t include < <(grep -v -e '^#' -e '^$' "$here/testbed.packages")
key=$(printf '%s\n' "$release" "${options[@]}" "${include[@]}" | sha256sum | cut -c 1-12)
base=$state/$release-$key.tar

# Under the lock: the base made if missing, copies of killed runs removed,
# and this run's copy made and claimed (its lock is held by this script and
# every process of the run, so no other run takes it for a stale one).
mkdir -p "$state/runs"
exec {state_lock}> "$state/lock"
flock "$state_lock"
if [ ! -f "$base" ]; then
  echo "testbed: making the base system $(basename "$base") with mmdebstrap (once)"
  partial=$state/partial-$$.tar
  if ! mmdebstrap "${options[@]}" --include="$(IFS=,; echo "${include[*]}")" "$release" "$partial" > "$state/mmdebstrap.log" 2>&1; then
    rm -f "$partial"
    tail -n 20 "$state/mmdebstrap.log" >&2
    cannot "mmdebstrap failed (whole log: $state/mmdebstrap.log)"
  fi
  rm -f "$state/$release"-*.tar
  mv "$partial" "$base"
fi
for old in "$state"/runs/*/; do
  [ -f "$old/held" ] || continue
  if flock -n "$old/held" true; then
    rm -rf "$old"
  fi
done
run=$(mktemp -d "$state/runs/XXXXXX")
exec {run_lock}> "$run/held"
flock "$run_lock"
flock -u "$state_lock"
exec {state_lock}>&-

cleanup() {
  rm -rf "$run"
}
trap cleanup EXIT

root=$run/root
mkdir "$root"
tar -C "$root" --numeric-owner --exclude='./dev/*' -xpf "$base" \
  || cannot "unpacking $base failed"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true
mkdir -p "$root/srv"
cp -R "$input" "$root/srv/input"
chown -R 0:0 "$root/srv/input"

# The command's status is the run's; PDEATHSIG ends the run with unshare.
set +e
unshare --mount --pid --fork --kill-child --propagation private \
  --mount-proc="$root/proc" "$here/testbed.sh" --enter "$root" "$@"
status=$?
set -e
exit "$status"
