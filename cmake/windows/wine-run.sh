#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM [ARGS...]
# The Wine prefix PREFIX is made on first use. Wine runs headless and quiet:
# no X display, no debug channels, no prompts to install Mono or Gecko.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY

command -v wine >/dev/null || { echo "wine-run.sh: wine is not installed" >&2; exit 127; }

# Tests run in parallel: the first one makes the prefix, the others wait.
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.ready" ]; then
    rm -rf "$prefix"
    wineboot --init >/dev/null 2>&1 || true
    wineserver --wait
    [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: could not make $prefix" >&2; exit 1; }
    touch "$prefix/.ready"
  fi
  exec 9>&-
fi

exec wine "$@"
