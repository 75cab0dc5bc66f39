# shellcheck shell=bash
# Shared by the scripts in this folder; source it, do not run it.
# Every script works from any current directory: it moves to the repository
# root found from its own path, so build folders always land in <repo>/build.

DRIFT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$DRIFT_ROOT" || exit 1

# Parallel jobs for builds and CTest. Capped at 8 because the machines we
# build on are shared and the ASan build is memory-hungry; override with
# DRIFT_JOBS=N.
drift_jobs() {
  if [[ -n "${DRIFT_JOBS:-}" ]]; then
    echo "$DRIFT_JOBS"
    return
  fi
  local n
  n="$(nproc 2>/dev/null || echo 2)"
  if ((n > 8)); then n=8; fi
  echo "$n"
}

drift_say() { printf '==> %s\n' "$*" >&2; }
drift_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# A build folder counts as configured once CMake has written its Ninja file.
drift_configured() {
  [[ -f "build/$1/CMakeCache.txt" && -f "build/$1/build.ninja" ]]
}

# Runs scripts/setup for the given build only when a package is missing or
# the build folder is not configured yet, so the everyday path stays fast.
drift_ensure_setup() {
  local build="$1" missing
  missing="$("$DRIFT_ROOT/scripts/setup" --list-missing)"
  if [[ -n "$missing" ]] || ! drift_configured "$build"; then
    "$DRIFT_ROOT/scripts/setup" "$build"
  fi
}

# Lets Ninja re-run CMake if a CMakeLists.txt or a globbed folder changed,
# so a target added since the last configure is known before we look for it.
drift_refresh() {
  local out
  if ! out="$(ninja -C "build/$1" build.ninja 2>&1)"; then
    printf '%s\n' "$out" >&2
    drift_die "re-running CMake for build/$1 failed (see above); fix the CMakeLists.txt it names"
  fi
}

# True when the configured build defines the given target.
# The list is captured first: grep -q quitting early would SIGPIPE ninja and
# pipefail would then report a found target as missing.
drift_has_target() {
  local targets
  targets="$(ninja -C "build/$1" -t targets all)"
  grep -q "^$2: " <<<"$targets"
}
