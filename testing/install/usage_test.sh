#!/usr/bin/env bash
# usage_test.sh BIN-DIR MAN-DIR (see README.md): every program with a manual page in MAN-DIR
# answers -h and --help with its usage on standard output and status 0, refuses an unknown
# option with the usage on standard error and status 2 (without a display: the window programs
# look at their options first), and its page names every option the usage lists.
set -euo pipefail
bin=$1 man=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/paxusage.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "usage_test: $*" >&2; exit 1; }
# Nothing may start: no display, a settings folder of its own, and a bound on the wait.
unset DISPLAY WAYLAND_DISPLAY
export PAXMERE_HOME=$work/home
run() {  # run OUT ERR PROGRAM ARGS...: the exit status in $status
  local out=$1 err=$2
  shift 2
  status=0
  timeout 20 "$@" >"$out" 2>"$err" </dev/null || status=$?
}

pages=("$man"/*.[18])
[ -e "${pages[0]}" ] || fail "no manual pages in $man"
for page in "${pages[@]}"; do
  name=$(basename "$page")
  prog=${name%.*}
  [ -x "$bin/$prog" ] || continue  # not built here (a subset build)
  for help in -h --help; do
    run "$work/out" "$work/err" "$bin/$prog" "$help"
    [ "$status" = 0 ] || { cat "$work/err"; fail "$prog $help: exit $status, not 0"; }
    grep -qi usage "$work/out" || fail "$prog $help: no usage on standard output"
    [ ! -s "$work/err" ] || { cat "$work/err"; fail "$prog $help: wrote to standard error"; }
  done
  cp "$work/out" "$work/usage"
  # A usage that tells where the settings folder is tells all of it: $XDG_CONFIG_HOME chooses
  # it too when $PAXMERE_HOME is not set.
  if grep -q 'PAXMERE_HOME' "$work/usage" && ! grep -q 'XDG_CONFIG_HOME' "$work/usage"; then
    fail "$prog --help names \$PAXMERE_HOME but not \$XDG_CONFIG_HOME"
  fi
  run "$work/out" "$work/err" "$bin/$prog" --no-such-option
  [ "$status" = 2 ] || { cat "$work/err"; fail "$prog --no-such-option: exit $status, not 2"; }
  grep -qi usage "$work/err" || fail "$prog --no-such-option: no usage on standard error"
  [ ! -s "$work/out" ] || fail "$prog --no-such-option: wrote to standard output"

  # The page as text: roff's escaped hyphens and font changes taken out.
  text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f(..//g' "$page")
  grep -q "^\.SH NAME" <<<"$text" || fail "$name has no NAME section"
  # Every option the usage lists: a word starting with one or two hyphens, or a slash and an
  # upper-case name ("/SERVER"), at the start of a line or after a blank, "[", "|" or ",".
  options=$(grep -oE '(^|[][ |,])(--?[A-Za-z0-9][A-Za-z0-9_-]*|/[A-Z][A-Z]+)' "$work/usage" |
              sed -E 's/^[][ |,]//' | sort -u)
  [ -n "$options" ] || fail "$prog: its usage lists no option"
  for o in $options; do
    grep -qE -- "(^|[^A-Za-z0-9_/-])$o([^A-Za-z0-9_-]|$)" <<<"$text" ||
      fail "$name does not name $o, which the usage of $prog lists"
  done
  echo "usage_test: $prog ok ($(echo $options | tr '\n' ' '))"
done
echo "usage_test: ok"
