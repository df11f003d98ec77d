#!/bin/sh
# Runs a Windows test executable under Wine with a prefix of the build tree's
# own. Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -e
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
if [ ! -f "$prefix/.rawtransform-ready" ]; then
    mkdir -p "$prefix"
    (
        flock 9
        if [ ! -f "$prefix/.rawtransform-ready" ]; then
            wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            touch "$prefix/.rawtransform-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
