#!/usr/bin/env bash
# Installs the Debian packages DEVOdid needs, only those that are missing, in sets:
#   run          building and running the calculator (what `make run` needs)
#   test         the rest: the test suite, the sanitizers, the fuzzers and the benchmarks, and the
#                de_DE.UTF-8 locale that the test suite also runs under, the package's tools, the
#                launcher and metainfo validators and lintian (what `make test` adds)
#   package      what `make package` adds to run: CPack's Debian tools
#   screenshots  Xvfb and the tools scripts/screenshots.sh uses
#   wayland      weston, XWayland and Qt's Wayland platform, for scripts/wayland-screenshots.sh
#                (with Qt's Wayland platform there, a Qt program started with no X display opens
#                on Wayland)
# With no set named, run and test. What it installs is listed in .deps-installed at the top of
# the tree; `setup-deps.sh remove` (make deps-remove) removes those packages again, and what they
# pulled in that nothing else needs.
#
# Installing takes root: the script uses sudo when it is not root. Where there is no sudo, or it
# would have to ask for a password with no terminal to ask on (a script, a service), it says in
# one line what to run as root instead and fails.
set -euo pipefail

record="$(cd "$(dirname "$0")/.." && pwd)/.deps-installed"

run_packages=(cmake ninja-build g++ qt6-base-dev libgl-dev libasound2-dev fonts-dejavu-core)
test_packages=(
  clang libclang-rt-14-dev clang-format pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev liblua5.4-dev
  locales appstream desktop-file-utils lintian
)
package_packages=(dpkg-dev file)
screenshot_packages=(xvfb xauth imagemagick x11-utils openbox wmctrl)
wayland_packages=(weston xwayland qt6-wayland)

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run test)
packages=()
need_locale=false
removing=false
for s in "${sets[@]}"; do
  case "$s" in
    remove) removing=true ;;
    run) packages+=("${run_packages[@]}") ;;
    test)
      packages+=("${test_packages[@]}" "${package_packages[@]}")
      need_locale=true
      ;;
    package) packages+=("${package_packages[@]}") ;;
    screenshots) packages+=("${screenshot_packages[@]}") ;;
    wayland) packages+=("${wayland_packages[@]}") ;;
    *)
      echo "setup-deps.sh: unknown set '$s' (run, test, package, screenshots, wayland or" \
        "remove)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
locale_missing=false
if $need_locale && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  locale_missing=true
fi
if $removing; then
  # Those of the list still installed.
  missing=()
  if [ -f "$record" ]; then
    while read -r p; do
      if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
      fi
    done <"$record"
  fi
  if [ ${#missing[@]} -eq 0 ]; then
    echo "Nothing to remove: none of the packages this script installed here is left."
    exit 0
  fi
fi
[ ${#missing[@]} -gt 0 ] || $locale_missing || exit 0

# Says in one line what to run instead, for when this script cannot become root by itself.
instead() {
  local repo make apt
  repo=$(cd "$(dirname "$0")/.." && pwd)
  case " ${sets[*]} " in
    " run ") make="make -C $repo deps-run" ;;
    " run test ") make="make -C $repo deps" ;;
    " remove ") make="make -C $repo deps-remove" ;;
    *) make="bash $repo/scripts/setup-deps.sh ${sets[*]}" ;;
  esac
  if $removing; then
    apt="apt-get remove --autoremove ${missing[*]}"
  else
    apt="apt-get install --no-install-recommends ${missing[*]}"
    [ ${#missing[@]} -gt 0 ] || apt=
    if $locale_missing; then apt="${apt:+$apt && }localedef -i de_DE -c -f UTF-8 de_DE.UTF-8"; fi
  fi
  if command -v sudo >/dev/null; then
    echo "DEVOdid needs packages that only root can change, and sudo cannot ask for a password" \
      "here: run 'sudo $make' (or as root: $apt), then try again." >&2
  else
    echo "DEVOdid needs packages that only root can change, and there is no sudo: run" \
      "su -c '$make' (or as root: $apt), then try again." >&2
  fi
  exit 1
}

how=
if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
else
  how=" through sudo, which may ask for your password"
  command -v sudo >/dev/null || instead
  # sudo asks for the password on the terminal, not on standard input: without a terminal it can
  # only go on if it needs none.
  if ! (: </dev/tty) 2>/dev/null && ! sudo -n true 2>/dev/null; then instead; fi
  as_root() { sudo "$@"; }
fi

if $removing; then
  echo "Removing with apt-get$how: ${missing[*]} (and what nothing else needs of theirs)"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --autoremove "${missing[@]}"
  as_root rm -f "$record"
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing with apt-get$how: ${missing[*]} (and what they need)"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
  # Listed for removing them again; the list lives as long as the tree.
  { [ -f "$record" ] && cat "$record"; printf '%s\n' "${missing[@]}"; } | sort -u >"$record.new"
  mv "$record.new" "$record"
fi

if $locale_missing; then
  echo "Generating the de_DE.UTF-8 locale"
  as_root localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
