#!/usr/bin/env bash
# package_test.sh BUILD VERSION: builds the Debian package of BUILD, checks what it holds and
# what it depends on, unpacks it into a staging root and runs the installed calculator there.
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/out/devodid_"$version"_*.deb)
[ -f "$deb" ] || fail "no package devodid_${version}_*.deb"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
icons=(usr/share/icons/hicolor/scalable/apps/devodid.svg)
for size in 16 24 32 48 64 128 256; do
  icons+=("usr/share/icons/hicolor/${size}x$size/apps/devodid.png")
done
for f in usr/bin/devodid usr/share/devodid/DEVODID.HLP usr/share/applications/devodid.desktop \
  "${icons[@]}" usr/share/metainfo/org.devodid.devodid.metainfo.xml \
  usr/share/man/man1/devodid.1.gz usr/share/doc/devodid/copyright \
  usr/share/doc/devodid/changelog.gz usr/share/devodid/examples/TITLES \
  usr/share/devodid/examples/M0000001.PGM usr/share/devodid/examples/M0000005.PGM; do
  grep -qx "./$f" "$work/contents" || fail "the package lacks /$f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libasound2 libstdc++6 qt6-qpa-plugins \
  fonts-dejavu-core; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "the package does not depend on $p: $depends"
done

dpkg-deb -x "$deb" "$work/root"
exe=$work/root/usr/bin/devodid
[ "$("$exe" --version)" = "DEVOdid $version" ] || fail "--version"
# One version wherever it is shown: the manual page, the newest release in the metainfo and the
# newest changelog entry say the same as --version.
share=$work/root/usr/share
zcat "$share/man/man1/devodid.1.gz" | head -n 1 | grep -qF "\"DEVOdid $version\"" ||
  fail "the manual page names another version"
grep -m 1 '<release ' "$share/metainfo/org.devodid.devodid.metainfo.xml" |
  grep -qF "version=\"$version\"" || fail "the metainfo's newest release is not $version"
zcat "$share/doc/devodid/changelog.gz" | head -n 1 | grep -qF "devodid ($version)" ||
  fail "the changelog's newest entry is not $version"
grep -qx 'License: Expat' "$share/doc/devodid/copyright" &&
  grep -qF 'Copyright: 2026 The DEVOdid developers' "$share/doc/devodid/copyright" ||
  fail "the copyright file does not give the licence"
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || fail "the package does not recommend qt6-wayland"
"$exe" --help | grep -q '^Usage: devodid \[--fresh\] \[DIR\]$' || fail "--help"
status=0
"$exe" --bogus >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" = 2 ] && [ ! -s "$work/out.txt" ] && grep -q "unknown option '--bogus'" "$work/err.txt" ||
  fail "an unknown option gave status $status: $(cat "$work/err.txt")"

# The first start of the installed calculator makes the library from the installed examples.
# It appears complete or not at all; the calculator then keeps running until it is ended here.
lib=$work/data/devodid/programs
XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state QT_QPA_PLATFORM=offscreen "$exe" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  [ -d "$lib" ] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the installed calculator ended: $(cat "$work/run.log")"
[ -d "$lib" ] || fail "no program library in $lib"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
(cd "$work/root/usr/share/devodid/examples" && ls ./*.PGM) >"$work/want"
(cd "$lib" && ls ./*.PGM) >"$work/got"
cmp -s "$work/want" "$work/got" || fail "the library holds $(cat "$work/got")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
