#!/usr/bin/env bash
# Builds the native preset and prints the exchange benchmark's table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh linux >/dev/null
build/linux/exchange_bench "${1:-300}" bench/pyserial_exchange.py
echo
build/linux/exchange_bench --soak "${SOAK_CYCLES:-10000}"
