#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing,
# so that a machine that has them all is not slowed down, and says which it
# installs and what for.
# Usage: scripts/deps.sh [--programs] [extra packages...]
#   --programs  only what building kav and kav-cli needs (compiler, CMake,
#               Qt); otherwise also googletest and Google Benchmark for the
#               tests and benchmarks.
#   --only      only the extra packages named.
set -euo pipefail

programs=(build-essential cmake pkg-config libre2-dev libutf8proc-dev qt6-base-dev qt6-qpa-plugins fonts-dejavu-core)
develop=(googletest libgtest-dev libgmock-dev libbenchmark-dev python3)

purpose="to build kav and kav-cli"
packages=("${programs[@]}")
if [ "${1:-}" = "--programs" ]; then
  shift
elif [ "${1:-}" = "--only" ]; then
  shift
  packages=()
  purpose="asked for"
else
  packages+=("${develop[@]}")
  purpose+=", the tests and the benchmarks"
fi
[ $# -gt 0 ] && [ ${#packages[@]} -gt 0 ] && purpose+="; asked for: $*"
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ($purpose): ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
