# Shared by the scripts: package installation and the build.
# shellcheck shell=bash

KX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages that building and testing need (openssl makes the
# certificate of the https test; locales holds the locale sources from which
# the XDI test makes a German locale).
KX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  libgl-dev zlib1g-dev fonts-noto-cjk
  qt6-translations-l10n
  openssl locales
)

# kx_ensure_packages PKG...: installs those of PKG that are missing.
kx_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kx_build DIR [CMAKE ARGS...]: configures (once) and builds into DIR.
kx_build() {
  local dir="$1"; shift
  cmake -G Ninja -S "$KX_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir"
}

# kx_build_targets DIR TARGET...: configures (once) and builds only TARGETs.
kx_build_targets() {
  local dir="$1"; shift
  cmake -G Ninja -S "$KX_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --target "$@"
}
