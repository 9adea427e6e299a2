#!/usr/bin/env bash
# Installs savnotes from a fresh clone of the commit under test into a
# temporary prefix and checks what lands there: the program in bin/ (it
# runs and knows its version), the manual page in share/man/man1/, nothing
# else, and a page that groff formats without a warning and man shows.
# Usage: install_test.sh <source directory>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/savnotes-install-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

commit="$(git -C "$source_dir" rev-parse HEAD)"
git clone --quiet --no-checkout "$source_dir" "$work/clone"
git -C "$work/clone" -c advice.detachedHead=false checkout --quiet "$commit"

# The README's Install line as a user runs it in the clone, with the prefix
# the test's own.
line="$(sed -n '/^## Install$/,/^## /{s/^`\(cmake -S .*\)`$/\1/p}' "$work/clone/README.md")"
[[ "$line" == *"--prefix ~/.local" ]] || fail "no Install line in the README: $line"
line="${line/--prefix ~\/.local/--prefix \"\$work/prefix\"}"
(cd "$work/clone" && eval "$line") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the README's Install line: $line"; }

# An install is an optimised build.
build_dir="$(sed -n 's/^.*-B \([^ ]*\) .*$/\1/p' <<<"$line")"
commands="$work/clone/$build_dir/compile_commands.json"
[[ -f "$commands" ]] || fail "no $commands"
grep '"command"' "$commands" | grep -v -- ' -O[23s] ' >"$work/unoptimised" || true
[[ ! -s "$work/unoptimised" ]] || fail "compiled without optimisation: $(head -1 "$work/unoptimised")"
# So is a build configured with no build type, unless it is instrumented.
cmake -S "$work/clone" -B "$work/plain" -G Ninja -DSAVNOTES_TESTS=OFF >"$work/plain.log" ||
  { cat "$work/plain.log"; fail "configure without a build type"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$work/plain/CMakeCache.txt" ||
  fail "no build type given: $(grep '^CMAKE_BUILD_TYPE' "$work/plain/CMakeCache.txt")"
cmake -S "$work/clone" -B "$work/sanitized" -G Ninja -DSAVNOTES_TESTS=OFF -DSAVNOTES_SANITIZE=ON \
  >"$work/sanitized.log" || { cat "$work/sanitized.log"; fail "configure with sanitizers"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$work/sanitized/CMakeCache.txt" ||
  fail "sanitizers, no build type: $(grep '^CMAKE_BUILD_TYPE' "$work/sanitized/CMakeCache.txt")"

installed="$(cd "$work/prefix" && find . -type f | sort)"
expected="$(printf '%s\n' ./bin/savnotes ./share/bash-completion/completions/savnotes \
  ./share/man/man1/savnotes.1)"
[[ "$installed" == "$expected" ]] || fail "installed files: $installed"
[[ -x "$work/prefix/bin/savnotes" ]] || fail "bin/savnotes is not executable"

version="$("$work/prefix/bin/savnotes" --version)"
[[ "$version" == "savnotes "*$'\n'"redemption values for Nov 1991 on:"$'\n'"  Nov 1991 to Apr 1992 built in"* ]] ||
  fail "--version said: $version"

page="$work/prefix/share/man/man1/savnotes.1"
grep -q '@PROJECT_VERSION@' "$page" && fail "the version was not filled in"
warnings="$(groff -ww -man -z "$page" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"

if command -v man >/dev/null; then
  rendered="$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")"
  [[ ! -s "$work/man.err" ]] || fail "man warns: $(cat "$work/man.err")"
else
  rendered="$(groff -man -Tutf8 -P-cbou "$page")"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES \
  "REPORTING BUGS"; do
  grep -q "^$section\$" <<<"$rendered" || fail "no $section section"
done
# The running text in one line with single blanks, as the justification and
# the line breaks fall where they fall.
flowing="$(tr -s ' \n' '  ' <<<"$rendered")"
for text in --check "--export csv" --period -C TERM notes.idx-journal nsort.dat printer.txt \
  "from the same backup" "issue tracker" "CANNOT OPEN/CLOSE FILE"; do
  grep -qF -- "$text" <<<"$flowing" || fail "the page does not mention $text"
done
echo "installed and rendered: $(head -1 <<<"$rendered")"
