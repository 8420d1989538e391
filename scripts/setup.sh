#!/usr/bin/env bash
# Installs what the build, the tests and the demo need (only what is missing), then
# configures and builds.  Usage: scripts/setup.sh [release|test|fuzz|bench|package]
# "package" builds the release tree in build/ and makes build/package/orvo_*.deb from it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}

packages=(cmake ninja-build g++ pkg-config ccache qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  zlib1g-dev libdeflate-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev fonts-wqy-microhei xvfb xauth
  libxlsxwriter-dev python3-openpyxl poppler-utils qt6-translations-l10n opencc openbox xdotool
  dpkg-dev desktop-file-utils librsvg2-bin
  dante-server tinyproxy clang libclang-rt-14-dev clang-format clang-tidy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The proxy daemons are started by the tests themselves, never as services.
for svc in danted tinyproxy; do
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$svc" 2>/dev/null; then
    systemctl stop "$svc" 2>/dev/null || true
  fi
done

jobs=${ORVO_JOBS:-2}
case "$kind" in
  release | package)
    # The benchmarks have their own tree (bench below); the release tree holds the programs.
    build="$root/build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_TESTS=OFF -DORVO_BENCH=OFF >/dev/null
    ninja -C "$build" -j"$jobs"
    if [ "$kind" = package ]; then
      rm -f "$build"/package/*.deb
      (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
      ls "$build"/package/*.deb
    fi ;;
  test)
    build="$root/build-test"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVO_SANITIZE=ON -DORVO_WERROR=ON -DORVO_BENCH=OFF \
      >/dev/null
    ninja -C "$build" -j"$jobs" ;;
  fuzz)
    build="$root/build-fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_FUZZ=ON \
      -DORVO_SANITIZE=ON -DORVO_TESTS=OFF -DORVO_BENCH=OFF >/dev/null
    targets=$(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p')
    [ -z "$targets" ] || ninja -C "$build" -j"$jobs" $targets ;;
  bench)
    build="$root/build-bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVO_TESTS=OFF -DORVO_BENCH=ON >/dev/null
    ninja -C "$build" -j"$jobs" ;;
  *) echo "usage: $0 [release|test|fuzz|bench|package]" >&2; exit 2 ;;
esac
