#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the project.
# Idempotent: packages already installed are skipped, and the package lists
# are refreshed only when something has to be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc
  libssl-dev openssl
  libpugixml-dev
  libcairo2-dev libpango1.0-dev fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea libjpeg-dev
  libzint-dev libpodofo-dev
  libcurl4-openssl-dev libgmime-3.0-dev
  nlohmann-json3-dev libcli11-dev libfmt-dev
  zbar-tools poppler-utils qpdf python3-aiosmtpd
  python3 python3-cryptography
  libxml2-dev python3-lxml
  python3-sqlglot
  util-linux mount
  locales
)
# Optional, not installed by default: the compiler of the libFuzzer targets
# (docs/tests-and-checks.md, "Fuzzing"); WCORVELIN_FUZZ_DEPS=1 adds it.
if [ "${WCORVELIN_FUZZ_DEPS:-0}" = 1 ]; then
  PACKAGES+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
