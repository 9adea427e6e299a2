# Installs the Debian packages the build needs when any is missing.
# Sourced by scripts/run and scripts/test; safe to run any number of times.

# Whether a copy of the package, of any architecture, is installed. dpkg
# still lists a removed package whose settings are kept ("rc"), so being
# listed is not enough.
savnotes_installed() {
  local abbrev
  for abbrev in $(dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null); do
    [[ $abbrev == ?i* ]] && return 0
  done
  return 1
}

savnotes_install_deps() {
  local wanted=(cmake ninja-build g++ pkg-config libncurses-dev "$@")
  local missing=()
  for package in "${wanted[@]}"; do
    savnotes_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q && "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q "${missing[@]}"
}
