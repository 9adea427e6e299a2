#!/usr/bin/env bash
# scripts/run from a fresh clone of the commit under test: a build that
# succeeds is silent, so the first line the user sees is the program's own
# (here its refusal to start without a terminal); a build that fails shows
# the compiler's error and ends with a failing status.
# Usage: run_script_test.sh <source directory>
set -euo pipefail
source_dir="$1"
work="$(mktemp -d /tmp/savnotes-run-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

commit="$(git -C "$source_dir" rev-parse HEAD)"
git clone --quiet --no-checkout "$source_dir" "$work/clone"
git -C "$work/clone" -c advice.detachedHead=false checkout --quiet "$commit"
mkdir "$work/register"

status=0
(cd "$work/register" && "$work/clone/scripts/run" </dev/null >"$work/out" 2>"$work/err") ||
  status=$?
[[ "$status" -eq 1 ]] || fail "a good build: status $status; $(cat "$work/out" "$work/err")"
[[ ! -s "$work/out" ]] || fail "a good build printed: $(cat "$work/out")"
[[ "$(cat "$work/err")" == "savnotes: standard input is not a terminal" ]] ||
  fail "a good build: standard error was: $(cat "$work/err")"

echo '#error a deliberate build failure' >>"$work/clone/src/app/main.cpp"
status=0
(cd "$work/register" && "$work/clone/scripts/run" </dev/null >"$work/out" 2>"$work/err") ||
  status=$?
[[ "$status" -ne 0 ]] || fail "a broken build: status 0"
grep -q "a deliberate build failure" "$work/err" ||
  fail "a broken build: the compiler's error is not on standard error: $(cat "$work/out" "$work/err")"
[[ -z "$(ls -A "$work/register")" ]] || fail "files were made in the register's directory"
echo "scripts/run: quiet when the build succeeds, the compiler's error when it fails"
