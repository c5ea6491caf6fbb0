# Shared by the scripts: make sure the Debian packages are there, then configure and build.
# Sourced, not run. BUILD_DIR and CMAKE_ARGS may be set by the caller.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libagg-dev libfreetype-dev libfontconfig-dev libpng-dev zlib1g-dev libsndfile1-dev
  libpixman-1-dev libcairo2-dev fonts-open-sans fonts-liberation2 fonts-dejavu-core binutils
  lv2-dev patchelf lilv-utils liblilv-dev swh-lv2 sordi sox libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev xvfb xdotool time)
# The machine is shared; eight jobs at the most unless the caller sets JOBS.
if [ -z "${JOBS:-}" ]; then
  JOBS=$(nproc)
  [ "$JOBS" -gt 8 ] && JOBS=8
fi

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Poise needs packages that are not installed; run this, then try again:" >&2
    echo "sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  apt-get update -qq
  # shellcheck disable=SC2086  # APT_OPTIONS holds several options
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${APT_OPTIONS:-} "${missing[@]}" >/dev/null
}

configure_and_build() {
  # shellcheck disable=SC2086  # CMAKE_ARGS holds several arguments
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}
