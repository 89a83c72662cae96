#!/usr/bin/env bash
# Installs the system packages the project needs (Debian). Safe to run again:
# packages already present are left alone.
set -euo pipefail
pkgs=(g++ cmake make pkg-config liblapack-dev libgtest-dev libgmock-dev libbenchmark-dev
      giza-dev libgd-dev xvfb xauth ghostscript fonts-dejavu-core time)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
