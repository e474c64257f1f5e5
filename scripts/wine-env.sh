# Sourced: a Wine prefix inside the build folder ($1), prepared once, with a wineserver that
# stays up between test programs. Wine asks nothing and prints nothing of its own.
wyc_wine_prefix=$1
export WINEPREFIX="$wyc_wine_prefix" WINEDEBUG=-all \
       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine: preparing $WINEPREFIX (once, a few seconds)"
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p60 </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1 || true
