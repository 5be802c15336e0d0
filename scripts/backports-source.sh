#!/usr/bin/env bash
# Prints an APT sources entry (deb822) for the backports suite of this machine's Debian release,
# taken from the machine's own entry for that release: its URIs (a plant's mirror or proxy, as
# the machine has it), its components and its keyring. Only the suite is ours: no host is named
# here. Exit 1, printing nothing, when no entry serves the release.
#   backports-source.sh CODENAME [SOURCES_FILE...]
#   (default: /etc/apt/sources.list and every /etc/apt/sources.list.d/*.sources and *.list)
set -uo pipefail
codename=${1:?usage: backports-source.sh CODENAME [SOURCES_FILE...]}
shift
given=("$@")
[ ${#given[@]} -eq 0 ] &&
  given=(/etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list)
files=()
for f in "${given[@]}"; do [ -f "$f" ] && [ -r "$f" ] && files+=("$f"); done
[ ${#files[@]} -eq 0 ] && exit 1

# The first entry of type deb whose suites hold the release itself (not its -security or
# -updates suites, which some machines serve from another archive).
awk -v release="$codename" '
  function has_release(suites,   n, i, s) {
    n = split(suites, s, /[ \t]+/)
    for (i = 1; i <= n; i++) if (s[i] == release) return 1
    return 0
  }
  function flush() {
    if (!found && types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no" && uris != "" &&
        has_release(suites)) {
      found = 1
      printf "Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: %s\n", uris, release, components
      if (signed != "") printf "Signed-By: %s\n", signed
    }
    types = uris = suites = components = signed = enabled = ""
  }
  FNR == 1 { flush() }
  # deb822: stanzas separated by blank lines, "Key: value" fields, # comments.
  FILENAME ~ /\.sources$/ {
    if ($0 ~ /^[ \t]*$/) { flush(); next }
    if ($0 ~ /^[ \t]*#/) next
    key = $0; sub(/:.*/, "", key); value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
    k = tolower(key)
    if (k == "types") types = value
    else if (k == "uris") uris = value
    else if (k == "suites") suites = value
    else if (k == "components") components = value
    else if (k == "signed-by") signed = value
    else if (k == "enabled") enabled = tolower(value)
    next
  }
  # One-line form: deb [options] URI SUITE COMPONENT...
  /^[ \t]*deb[ \t]/ {
    line = $0; sub(/#.*/, "", line)
    options = ""
    if (match(line, /\[[^]]*\]/)) {
      options = substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
    }
    n = split(line, w, /[ \t]+/)
    i = (w[1] == "") ? 2 : 1
    if (w[i] != "deb" || n < i + 3) next
    types = "deb"; uris = w[i + 1]; suites = w[i + 2]; components = w[i + 3]
    for (j = i + 4; j <= n; j++) if (w[j] != "") components = components " " w[j]
    if (match(options, /signed-by=[^ \t]+/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
    flush()
  }
  END { flush(); exit found ? 0 : 1 }
' "${files[@]}"
