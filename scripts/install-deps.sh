#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with. Idempotent.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libogg-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl1-mesa-dri libegl-mesa0
  libpng-dev
  xvfb xauth xdotool x11-utils imagemagick openbox strace
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"

# Another package manager run (an unattended upgrade, a second install) may hold apt's or dpkg's
# lock: wait for it, saying so, up to LOCK_WAIT_SECONDS (default 600), then fail.
lock_wait=${LOCK_WAIT_SECONDS:-600}
deadline=$(( $(date +%s) + lock_wait ))
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_run() {
  local said=0
  while true; do
    if $sudo env DEBIAN_FRONTEND=noninteractive "$@" -o DPkg::Lock::Timeout=10 >"$log" 2>&1; then
      return 0
    fi
    if grep -qiE 'could not get lock|unable to lock|lock-frontend|is another process using it' "$log" &&
       [ "$(date +%s)" -lt "$deadline" ]; then
      if [ $said -eq 0 ]; then
        echo "waiting for the package manager's lock (another apt or dpkg run holds it; up to ${lock_wait} s in all)"
        said=1
      fi
      sleep 5
      continue
    fi
    cat "$log"
    grep -qiE 'could not get lock|unable to lock' "$log" &&
      echo "the package manager's lock was still held after ${lock_wait} s"
    return 1
  done
}
apt_run apt-get update -qq
apt_run apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "installed: ${missing[*]}"
