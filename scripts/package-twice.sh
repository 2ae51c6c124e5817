#!/usr/bin/env bash
# Builds the Debian package of the last commit from a fresh clone in another folder and fails
# unless it is the same, byte for byte, as PACKAGE (the one `make package` built in this tree).
# Without PACKAGE, or while the tree holds changes not committed, it builds twice, in two fresh
# clones at different paths, and compares those. The clones build the calculator only, not the
# tests.
# Usage: scripts/package-twice.sh [PACKAGE]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
given=${1:+$(realpath "$1")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$repo" rev-parse HEAD)

# build <folder>: a clone of the commit there, built and packaged; prints the package's path.
build() {
  local tree=$1
  mkdir -p "$(dirname "$tree")"
  git clone -q --no-checkout "$repo" "$tree"
  git -C "$tree" checkout -q "$commit"
  {
    cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DDEVODID_TESTS=OFF -DDEVODID_BENCH=OFF &&
      cmake --build "$tree/build" -j "$(nproc)" &&
      (cd "$tree/build" && cpack -G DEB)
  } >"$tree.log" 2>&1 ||
    { tail -n 40 "$tree.log" >&2; echo "the package of $commit did not build in $tree" >&2; exit 1; }
  echo "$tree"/build/devodid_*.deb
}

if [ -n "$given" ] && [ -z "$(git -C "$repo" status --porcelain)" ]; then
  a=$given
else
  [ -z "$given" ] || echo "package-twice: the tree has changes not committed; building twice" >&2
  a=$(build "$work/one/devodid")
fi
b=$(build "$work/a-second-folder/further-down/devodid")
if cmp -s "$a" "$b"; then
  echo "package-twice: $(basename "$a") of $commit built twice, the same:" \
    "$(sha256sum <"$a" | cut -c1-64)"
  exit 0
fi
# Which parts differ, to start looking from.
echo "package-twice: two builds of $commit differ" >&2
i=0
for deb in "$a" "$b"; do
  i=$((i + 1))
  mkdir -p "$work/parts/$i"
  (cd "$work/parts/$i" && ar x "$deb")
  dpkg-deb -c "$deb" >"$work/parts/$i.list"
done
for part in "$work/parts/1"/*; do
  cmp -s "$part" "$work/parts/2/$(basename "$part")" || echo "  differs: $(basename "$part")" >&2
done
diff "$work/parts/1.list" "$work/parts/2.list" | head -n 40 >&2 || true
exit 1
