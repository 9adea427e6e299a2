#!/usr/bin/env bash
# The names ctest and Google Test give the tests stay readable: every ctest
# name fits on a line and holds no printed parameter, and no parameterised
# case is listed with its parameter as raw object bytes.
# Usage: test_names_test.sh <build directory>
set -euo pipefail
build="$1"
status=0

names="$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
[[ -n "$names" ]] || { echo "FAIL: ctest lists no tests" >&2; exit 1; }
while IFS= read -r name; do
  if ((${#name} > 120)) || [[ "$name" == *"#"* ]]; then
    echo "FAIL: an unreadable ctest name (${#name} characters): ${name:0:160}" >&2
    status=1
  fi
done <<<"$names"

programs="$(ctest --test-dir "$build" --show-only=json-v1 |
  grep -o '"/[^"]*_tests"' | tr -d '"' | sort -u)"
for program in $programs; do
  raw="$("$program" --gtest_list_tests | grep -e '-byte object <' || true)"
  if [[ -n "$raw" ]]; then
    echo "FAIL: $program lists parameters as bytes: $(head -1 <<<"$raw" | cut -c1-160)" >&2
    status=1
  fi
done
exit "$status"
