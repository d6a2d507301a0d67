#!/usr/bin/env bash
# Installs what is needed, builds Kesto with warnings as errors and runs every test.
# ctest starts a throwaway MariaDB server under the build tree and stops it afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTO_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
# The code follows .clang-format; a drift fails here, before the long build.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror)
fi
cmake -S "$root" -B "$build" -DKESTO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build"
trap '"$root/scripts/mariadb-server.sh" stop "$build/test-server" >/dev/null 2>&1 || true' EXIT
set +e
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 900 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { echo "test.sh: tests failed" >&2; exit "$status"; }

# The two server fixtures are not tests of the code: at least one real test must have run.
total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\).*/\1/p' "$build/ctest.log" | tail -1)
if [ -z "$total" ] || [ "$total" -le 2 ]; then
  echo "test.sh: no test ran" >&2
  exit 1
fi
echo "test.sh: all $((total - 2)) tests passed"
