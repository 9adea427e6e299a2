# Installs the Debian packages the build needs when any is missing.
# Sourced by scripts/run and scripts/test; safe to run any number of times.
savnotes_install_deps() {
  local wanted=(cmake ninja-build g++ pkg-config libncurses-dev "$@")
  local missing=()
  for package in "${wanted[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q "${missing[@]}"
}
