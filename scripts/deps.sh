#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing, so that a machine that has them all is not slowed down.
# Usage: scripts/deps.sh [extra packages...]
set -euo pipefail

packages=(build-essential cmake pkg-config googletest libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev qt6-qpa-plugins
          fonts-dejavu-core "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
