#!/usr/bin/env bash
# The failed tests of ctest logs, a few lines each: which test, in which run, and the first lines
# that say what went wrong. Printed last, where a reader of a long run's end looks first.
#   failure-digest.sh LOG...
for log in "$@"; do
  [ -f "$log" ] || continue
  awk -v run="$(basename "$log" .log)" '
    function flush() { if (name != "") { print "  " name " (" run "): " how; for (i = 1; i <= n; i++) print "      " said[i] } name = ""; n = 0; follow = 0 }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush()
      if (match($0, /\*\*\*[A-Za-z ]+/)) {
        name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
        how = substr($0, RSTART + 3, RLENGTH - 3); sub(/ +$/, "", how)
      }
      next
    }
    /^ *Start +[0-9]+: / { next }
    # a failed expectation and the three lines under it; the FAIL lines of a script; a sanitizer
    name != "" && /: Failure$/ { follow = 3 }
    name != "" && n < 5 && (follow > 0 || /(FAIL:|FAILED:|Sanitizer|[Tt]imed out)/) {
      said[++n] = substr($0, 1, 200); if (follow > 0) follow--
    }
    END { flush() }
  ' "$log"
done
