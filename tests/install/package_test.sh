#!/usr/bin/env bash
# Builds the Debian package from a fresh clone of the commit under test, as
# the README says (dpkg-buildpackage writes into the tree and beside it, so
# the clone sits in a folder of its own), runs lintian on it, unpacks it into
# a temporary root with dpkg -x and checks what lands there: the program
# (it runs and knows its version), the manual page (it renders), the README
# and the machine-readable copyright under /usr/share/doc/savnotes/, and
# the completion for bash; and that its dependencies were derived from the
# binary. Usage: package_test.sh <source directory>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/savnotes-package-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/test installs it)"
done

commit="$(git -C "$source_dir" rev-parse HEAD)"
mkdir "$work/build"
git clone --quiet --no-checkout "$source_dir" "$work/build/savnotes"
git -C "$work/build/savnotes" -c advice.detachedHead=false checkout --quiet "$commit"

# The README's package line, run in the clone.
line="$(sed -n '/^## Install$/,/^## /{s/^`\(dpkg-buildpackage .*\)`$/\1/p}' \
  "$work/build/savnotes/README.md")"
[[ -n "$line" ]] || fail "no dpkg-buildpackage line in the README's Install section"
(cd "$work/build/savnotes" && eval "$line") >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; fail "the package build: $line"; }

version="$(dpkg-parsechangelog -l "$work/build/savnotes/debian/changelog" -S Version)"
deb="$(ls "$work/build"/savnotes_"${version}"_*.deb 2>/dev/null | head -1)"
[[ -f "$deb" ]] || fail "no package was built: $(ls "$work/build")"

# lintian: no errors, no warnings.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }

depends="$(dpkg-deb -f "$deb" Depends)"
[[ "$depends" == *libncursesw6* || "$depends" == *libtinfo6* ]] ||
  fail "the dependencies do not name the ncursesw runtime: $depends"

root="$work/root"
dpkg -x "$deb" "$root"
installed="$(cd "$root" && find . -type f | sort)"
for file in ./usr/bin/savnotes ./usr/share/man/man1/savnotes.1.gz \
  ./usr/share/doc/savnotes/README.md.gz ./usr/share/doc/savnotes/copyright \
  ./usr/share/doc/savnotes/changelog.Debian.gz ./usr/share/bash-completion/completions/savnotes; do
  grep -qxF "$file" <<<"$installed" || fail "$file is not in the package: $installed"
done
# Nothing under /etc, which a removal would keep.
! grep -q '^./etc/' <<<"$installed" || fail "files under /etc: $installed"

said="$("$root/usr/bin/savnotes" --version)"
[[ "$said" == "savnotes ${version%-*}"* ]] || fail "--version said: $said"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/savnotes/copyright" || fail "the copyright file is not machine-readable"
grep -q '^License: Expat' "$root/usr/share/doc/savnotes/copyright" ||
  fail "the copyright file names no Expat (MIT) licence"

page="$work/savnotes.1"
gunzip -c "$root/usr/share/man/man1/savnotes.1.gz" >"$page"
warnings="$(groff -ww -man -z "$page" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"
rendered="$(groff -man -Tutf8 -P-cbou "$page")"
grep -q '^NAME$' <<<"$rendered" || fail "the manual page does not render: $(head -5 <<<"$rendered")"

# The completion loads and completes an option.
completions="$(bash -c "source '$root/usr/share/bash-completion/completions/savnotes'
  COMP_WORDS=(savnotes --ex); COMP_CWORD=1; _savnotes; printf '%s\n' \"\${COMPREPLY[@]}\"")"
[[ "$completions" == "--export" ]] || fail "savnotes --ex completes to: $completions"
echo "built, linted and unpacked: $(basename "$deb")"
