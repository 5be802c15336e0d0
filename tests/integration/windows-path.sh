# The name a Windows program under Wine gives a Unix path: Wine's drive Z: is the root, so the
# name is made here rather than asked of `winepath`, one more Wine process that a loaded machine
# can leave without an answer.
#   . windows-path.sh; windows_path /tmp/x   ->  Z:\tmp\x
windows_path() { local unix=$1; printf 'Z:%s\n' "${unix//\//\\}"; }
