#!/bin/sh
# Builds the Debian package, checks what it holds and what it declares it needs,
# installs it into a throw-away root and runs the installed practice server and
# headless client against each other on loopback, as a user without ORVO_HOME.
# usage: package_check.sh SOURCE_ROOT
set -u
SRC=$1
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing: skipped"; exit 77; }
WORK=$(mktemp -d)
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && { kill $SERVER_PID 2>/dev/null; wait $SERVER_PID 2>/dev/null; }; rm -rf "$WORK"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

start=$(date +%s)
"$SRC/scripts/setup.sh" package >"$WORK/build.out" 2>&1 || { tail -40 "$WORK/build.out"; fail "package build"; }
echo "package built in $(($(date +%s) - start)) s"
set -- "$SRC"/build/package/orvo_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one package, found: $*"
DEB=$1

# Control fields: the name, the project's version, and dependencies that dpkg-shlibdeps
# found in the binaries (each library the programs link, none of the build's own).
VERSION=$(sed -n 's/^project(orvo VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ "$(dpkg-deb -f "$DEB" Package)" = orvo ] || fail "package name"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION-1" ] || fail "version $(dpkg-deb -f "$DEB" Version), project $VERSION"
[ "$(dpkg-deb -f "$DEB" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for dep in libc6 libstdc++6 libgcc-s1 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libsqlite3-0 libssl3 \
    zlib1g libdeflate0; do
    echo ", $DEPENDS," | grep -q ", $dep[ ,(]" || fail "Depends lacks $dep: $DEPENDS"
done
echo "$DEPENDS" | grep -q -- "-dev\b\|gtest\|benchmark" && fail "Depends names build-only packages: $DEPENDS"
echo "$DEPENDS" | grep -q "libqt6core6 (>= 6" || fail "Depends carries no version for Qt: $DEPENDS"

# The file list: exactly the programs, the shipped data files, the desktop entry, the
# icons and the manual pages, all under /usr.
dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$WORK/files"
{
    for p in orvo orvo-server orvo-cli orvo-formula; do
        echo "/usr/bin/$p"
        echo "/usr/share/man/man1/$p.1.gz"
    done
    (cd "$SRC/resources" && find . -type f ! -name '.*' | sed 's|^\./|/usr/share/orvo/|')
    for l in English Simplified Traditional; do echo "/usr/share/orvo/$l.lng"; done
    echo /usr/share/applications/orvo.desktop
    echo /usr/share/icons/hicolor/scalable/apps/orvo.svg
    for s in 16 24 32 48 64 128 256; do echo "/usr/share/icons/hicolor/${s}x$s/apps/orvo.png"; done
} | sort >"$WORK/expected"
diff -u "$WORK/expected" "$WORK/files" || fail "the package's files differ from the expected list"

ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
find "$ROOT" | sort >"$WORK/tree.before"
BIN="$ROOT/usr/bin"
for p in orvo orvo-server orvo-cli orvo-formula; do
    readelf -d "$BIN/$p" | grep -q "RPATH\|RUNPATH" && fail "$p keeps a run path"
    readelf -S "$BIN/$p" | grep -q "\.debug_info" && fail "$p is not stripped"
    ldd "$BIN/$p" | grep -q "not found" && fail "$p: $(ldd "$BIN/$p" | grep 'not found')"
done
[ "$(sed -n 's/^Exec=//p' "$ROOT/usr/share/applications/orvo.desktop")" = "orvo -ruzevo" ] || fail "Exec line"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$ROOT/usr/share/applications/orvo.desktop" || fail "desktop entry"
fi
for s in 16 256; do
    png="$ROOT/usr/share/icons/hicolor/${s}x$s/apps/orvo.png"
    [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$s" "$s")" ] || fail "$png is not ${s}x$s"
done
for p in orvo orvo-server orvo-cli orvo-formula; do
    page="$ROOT/usr/share/man/man1/$p.1.gz"
    gzip -t "$page" || fail "$page"
    if command -v groff >/dev/null 2>&1; then
        warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "$page: $warnings"
    fi
    zcat "$page" | grep -q "@VERSION@" && fail "$page keeps its version placeholder"
done

# The installed programs run as a user would start them: no ORVO_HOME, a fresh home.
export HOME="$WORK/home"
unset ORVO_HOME XDG_DATA_HOME
mkdir -p "$HOME"
for p in orvo-server orvo-cli orvo-formula; do
    [ "$("$BIN/$p" --version)" = "$p $VERSION" ] || fail "$p --version: $("$BIN/$p" --version)"
    "$BIN/$p" --help >"$WORK/help" || fail "$p --help exits $?"
    grep -q "^usage: $p" "$WORK/help" || fail "$p --help: $(cat "$WORK/help")"
done
[ -z "$("$BIN/orvo" 2>&1)" ] || fail "the terminal without its switch must end silently"

DATA="$HOME/.local/share/orvo"
"$BIN/orvo-server" --trade-port 0 --tick-port 0 --news-port 0 --tick-ms 100 \
    --write-distribution "$WORK/Distribution.dst" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
i=0
while ! grep -q "^listening trade=" "$WORK/server.out"; do
    i=$((i + 1))
    [ $i -gt 300 ] && fail "server did not start: $(cat "$WORK/server.out")"
    sleep 0.1
done
[ -d "$DATA/server-data" ] || fail "the server's data is not in the user's data folder"
for f in $(cd "$ROOT/usr/share/orvo" && find . -type f); do
    cmp -s "$ROOT/usr/share/orvo/$f" "$DATA/$f" || fail "$DATA was not seeded with $f"
done

cli() {
    "$BIN/orvo-cli" --distribution "$WORK/Distribution.dst" --user demo01 --password 123456 "$@"
}
cli account >"$WORK/out" 2>&1 || fail "account: $(cat "$WORK/out")"
grep -q "custId=demo01" "$WORK/out" || fail "account output: $(cat "$WORK/out")"
OUT=$(cli --json buy EURUSD 1) || fail "buy: $OUT"
BILL=$(echo "$OUT" | sed -n 's/.*"billId":"\([^"]*\)".*/\1/p')
[ -n "$BILL" ] || fail "no bill id in: $OUT"
cli positions | grep -q "billId=$BILL " || fail "position missing: $(cli positions)"
cli close "$BILL" >"$WORK/out" 2>&1 || fail "close: $(cat "$WORK/out")"
cli positions | grep -q "billId=$BILL " && fail "position still open"
cli quotes --seconds 1 | grep -q "symbol=" || fail "no quotes"

find "$ROOT" | sort >"$WORK/tree.after"
diff -u "$WORK/tree.before" "$WORK/tree.after" || fail "the programs wrote into the installed tree"
echo "package check passed: $(basename "$DEB")"
