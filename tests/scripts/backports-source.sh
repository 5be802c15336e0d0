#!/usr/bin/env bash
# The backports entry is made from the machine's own sources: its mirror, its components and its
# keyring, whatever form the entry is in; no entry for the release is an error, not a guess.
#   backports-source.sh SOURCE_DIR
set -u
make_entry=$1/scripts/backports-source.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS EXPECTED FILE... : the entry printed for bookworm, and the exit status
expect() {
  local name=$1 status=$2 expected=$3 got rc
  shift 3
  got=$("$make_entry" bookworm "$@" 2>&1)
  rc=$?
  if [ "$rc" != "$status" ] || [ "$got" != "$expected" ]; then
    echo "FAIL $name: status $rc (expected $status)"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got")
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A plant's mirror, the security archive first, a disabled stanza and no blank line at the end.
cat >"$work/plant.sources" <<'SOURCES'
Types: deb
URIs: http://security.plant.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://old.plant.example/debian
Suites: bookworm
Components: main
Enabled: no

# the plant's mirror, through its proxy
Types: deb-src deb
URIs: http://mirror.plant.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /etc/apt/keyrings/plant.gpg
SOURCES
expect "deb822, the release's own stanza" 0 'Types: deb
URIs: http://mirror.plant.example/debian
Suites: bookworm-backports
Components: main contrib
Signed-By: /etc/apt/keyrings/plant.gpg' "$work/plant.sources"

cat >"$work/sources.list" <<'SOURCES'
# deb http://commented.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://10.0.0.5:3142/debian bookworm main non-free-firmware # apt-cacher
SOURCES
expect "one-line form, options and a proxy" 0 'Types: deb
URIs: http://10.0.0.5:3142/debian
Suites: bookworm-backports
Components: main non-free-firmware
Signed-By: /etc/apt/keyrings/local.gpg' "$work/sources.list"

printf 'deb http://ftp.example/debian bookworm main\n' >"$work/unsigned.list"
expect "an entry with no keyring names none" 0 'Types: deb
URIs: http://ftp.example/debian
Suites: bookworm-backports
Components: main' "$work/unsigned.list"

printf 'Types: deb\nURIs: http://a.example/debian\nSuites: trixie\nComponents: main\n' >"$work/other.sources"
expect "no entry serves the release" 1 '' "$work/other.sources" "$work/plant.sources.none"

[ "$failures" -eq 0 ] && echo "backports-source: all passed" || exit 1
