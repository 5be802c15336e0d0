#!/usr/bin/env bash
# Static analysis of the product code (not the tests): cppcheck's warning, performance and
# portability checks, failing on any finding. A finding that is not a fault is suppressed where
# it stands, with `// cppcheck-suppress id` and the reason beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
cppcheck --quiet --enable=warning,performance,portability --std=c++17 --inline-suppr \
  --error-exitcode=1 -I . app cli link ops platform sim ui vcl bench
echo "cppcheck: no findings"
