#!/bin/bash
# Makes the Wine prefix the Windows build's tests run in, once: a 64-bit
# prefix without Wine's Mono and Gecko installers and without the crash
# dialog, so a stopped test program never waits for a click.
#
#   tools/wine/prepare-prefix.sh [PREFIX]
#
# PREFIX defaults to $WINEPREFIX, then to ~/.wine. A prefix this script has
# finished before is left as it is.
set -euo pipefail

prefix="${1:-${WINEPREFIX:-$HOME/.wine}}"
stamp="$prefix/.tavrino-prefix-ready"
if [[ -f "$stamp" ]]; then
  exit 0
fi

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No display is needed to make the prefix.
unset DISPLAY

mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# The prefix is complete once its server has written the registry out.
wineserver -w
touch "$stamp"
