#!/usr/bin/env bash
# guide_test.sh BUILD-DIR SOURCE-DIR C-COMPILER (see README.md)
# The guide's printer settings, commands and C fragments, run against the build tree in a home
# of their own: what doc/ shows is taken from doc/ itself, with only the names of this machine
# put in (the home for /home/me, a loopback listener for the printer's address, free ports).
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) cc=$(command -v "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/paxguide.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "guide_test: $*" >&2; exit 1; }
for tool in python3 iconv gs pdftotext; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

export HOME=$work/home
unset PAXMERE_HOME XDG_CONFIG_HOME PAXMERE_MODULE_PATH PAXMERE_MODULE_OVERRIDE LD_LIBRARY_PATH
unset CUPS_SERVER QZRDIR QZRLANG
conf=$HOME/.config/paxmere
mkdir -p "$conf" "$HOME/invoices"
lib=$build/lib/paxmere
includes=(-I"$src/api/include" -I"$src/server/netclient/include" -I"$src/ocr/include"
          -I"$src/viewer/include")
examples=$src/doc/examples

section() {  # section FILE HEADING: the indented lines under the heading
  awk -v h="$2" '$0 == h { f = 1; next } /^#/ { f = 0 } f && /^    / { print substr($0, 5) }' "$1"
}
fenced() {  # fenced FILE N: the lines of the file's N-th ```c block
  awk -v n="$2" '/^```c$/ { k++; if (k == n) { f = 1; next } } /^```$/ { f = 0 } f' "$1"
}
build_c() {  # build_c OUT SOURCE [LIBS...]: a C program against the build tree's libraries
  local out=$1 source=$2
  shift 2
  "$cc" -std=c11 -Wall -Werror "${includes[@]}" "$source" -o "$out" -L"$lib" "$@" \
    -Wl,-rpath,"$lib" >"$work/cc.log" 2>&1 || { cat "$source" "$work/cc.log"; fail "$source does not build"; }
}
print_invoice() {  # print_invoice LOG: the guide's first invoice with the settings as they are
  (cd "$examples" && "$work/first_invoice" forms/first_invoice.frm) >"$1" 2>&1 ||
    { cat "$1"; fail "the first invoice did not print with these settings"; }
}
# A listener on a loopback port of its own choosing (the port is in $work/<name>.port): each
# connection's bytes go to <name>/<n>.bin, named so only once the peer has closed it.
listen() {  # listen NAME
  mkdir -p "$work/$1"
  python3 - "$work/$1" "$work/$1.port" <<'PY' &
import os, socket, sys
folder, port_file = sys.argv[1], sys.argv[2]
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
with open(port_file + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
n = 0
while True:
    c, _ = s.accept()
    part = os.path.join(folder, "%d.part" % n)
    with open(part, "wb") as out:
        while True:
            b = c.recv(65536)
            if not b:
                break
            out.write(b)
    c.close()
    os.rename(part, os.path.join(folder, "%d.bin" % n))
    n += 1
PY
  pids+=($!)
  for _ in $(seq 600); do [ -f "$work/$1.port" ] && break; sleep 0.05; done
  [ -f "$work/$1.port" ] || fail "the listener $1 did not start"
}
received() {  # received NAME N: waits (bounded) for the N-th document the listener took
  local f=$work/$1/$(($2 - 1)).bin
  for _ in $(seq 1200); do [ -f "$f" ] && break; sleep 0.05; done
  [ -f "$f" ] || fail "no document $2 reached the listener $1"
  echo "$f"
}
# The PostScript of a job (the XEROX kind's job ticket lines come first): Ghostscript draws it
# whole, one page with ink on it. Its texts are Shift-JIS codes of CID fonts without a map
# back to Unicode, so no tool reads them as text; the writer's own tests look at the glyphs.
postscript_page() {  # postscript_page JOB WHAT
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.find(b"%!PS")
open(sys.argv[2], "wb").write(d[i:] if i >= 0 else b"")' "$1" "$1.ps"
  [ -s "$1.ps" ] || fail "$2 got no PostScript"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox "$1.ps" 2>"$1.bbox" ||
    { cat "$1.bbox"; fail "Ghostscript does not read the PostScript $2 got"; }
  [ "$(grep -c '^%%BoundingBox:' "$1.bbox")" = 1 ] || { cat "$1.bbox"; fail "$2 did not get one page"; }
  ! grep -q '^%%BoundingBox: 0 0 0 0' "$1.bbox" || fail "the page $2 got is blank"
}
has_invoice_text() {  # has_invoice_text TEXT-FILE WHAT
  local text
  text=$(tr -d ' \n' <"$1")
  for want in 御請求書 4,500 13,780; do
    case $text in *"$want"*) ;; *) cat "$1"; fail "$2 does not show $want";; esac
  done
}

build_c "$work/first_invoice" "$examples/first_invoice.c" -lprintapi

# printing.md, "The debug log": its settings (with this home for /home/me) beside the
# examples' PDF settings, then the command that reads the log.
{
  grep -v '^;' "$examples/QZREPORT.INI" | sed "s|^Directory=.*|Directory=$HOME/invoices|"
  section "$src/doc/printing.md" "## The debug log" | sed "s|/home/me|$HOME|"
} >"$conf/QZREPORT.INI"
grep -qx "FileName=$HOME/paxmere.log" "$conf/QZREPORT.INI" || fail "printing.md's log settings name no /home/me/paxmere.log"
print_invoice "$work/run.log"
read_log=$(grep -o '`iconv -f CP932 -t UTF-8 paxmere.log`' "$src/doc/printing.md" | tr -d '`')
[ -n "$read_log" ] || fail "printing.md shows no iconv line for the log"
(cd "$HOME" && $read_log) >"$work/log.utf8" 2>"$work/iconv.err" ||
  { cat "$work/iconv.err"; fail "printing.md's iconv line does not read the log"; }
grep -q 'first_invoice.frm' "$work/log.utf8" || { cat "$work/log.utf8"; fail "the log names no form"; }

# printing.md, "To a network printer's raw port": its WIN.INI, the printer's address a
# listener of ours, and the QZREPORT.INI "as above" (of "To a CUPS queue").
queue_settings() {
  section "$src/doc/printing.md" "### To a CUPS queue"
  printf '[Vuzed]\nFuncExecute=1\n'  # the invoice's formulas, as the examples' settings have it
}
queue_settings >"$conf/QZREPORT.INI"
grep -qx "Printer=office" "$conf/QZREPORT.INI" || fail "printing.md's queue settings name no Printer=office"
listen raw
section "$src/doc/printing.md" "### To a network printer's raw port" |
  sed "s|socket://192.0.2.15:9100|socket://127.0.0.1:$(cat "$work/raw.port")|" >"$conf/WIN.INI"
grep -q "^office=RAW,socket://127.0.0.1:" "$conf/WIN.INI" || fail "printing.md's raw port is not office=RAW,socket://192.0.2.15:9100"
print_invoice "$work/run.log"
postscript_page "$(received raw 1)" "the raw port"

# printing.md, "To a CUPS queue" and "Drawn pages to a CUPS queue": the queue office of a
# private CUPS server, its device a listener of ours. cupsd needs root (it drops to lp).
if [ "$(id -u)" -ne 0 ]; then
  echo "guide_test: not root, so no private cupsd: the CUPS queue settings are not tried"
else
  for tool in cupsd lpadmin lpstat; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
  done
  cups=$work/cups
  mkdir -p "$cups"/{etc,cache,state,spool,log,run,tmp}
  printf '%s\n' "Listen $cups/run/cups.sock" "LogLevel warn" "WebInterface No" \
    "<Location />" "  Order allow,deny" "  Allow all" "</Location>" \
    "<Policy default>" "  <Limit All>" "    Order deny,allow" "  </Limit>" "</Policy>" \
    >"$cups/etc/cupsd.conf"
  # The log lines belong here, not in cupsd.conf; cupsd refuses to run as root.
  printf '%s\n' "ServerRoot $cups/etc" "CacheDir $cups/cache" "StateDir $cups/state" \
    "RequestRoot $cups/spool" "TempDir $cups/tmp" "ServerBin /usr/lib/cups" \
    "DataDir /usr/share/cups" "User lp" "Group lp" "ErrorLog $cups/log/error_log" \
    "AccessLog $cups/log/access_log" "PageLog $cups/log/page_log" >"$cups/etc/cups-files.conf"
  chmod 755 "$work"
  chown -R lp:lp "$cups"
  "$(command -v cupsd)" -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" -f &
  pids+=($!)
  export CUPS_SERVER=$cups/run/cups.sock
  for _ in $(seq 600); do lpstat -r >/dev/null 2>&1 && break; sleep 0.05; done
  lpstat -r >/dev/null 2>&1 || { cat "$cups/log/error_log" 2>/dev/null; fail "the private cupsd does not answer"; }
  listen queue
  lpadmin -p office -E -v "socket://127.0.0.1:$(cat "$work/queue.port")" ||
    fail "lpadmin could not make the queue office"
  : >"$conf/WIN.INI"  # office is the CUPS queue, not a [Devices] entry

  queue_settings >"$conf/QZREPORT.INI"
  print_invoice "$work/run.log"
  postscript_page "$(received queue 1)" "the CUPS queue"

  {
    section "$src/doc/printing.md" '## Drawn pages to a CUPS queue: `[Printer] Device=PRINTER`'
    printf '[Vuzed]\nFuncExecute=1\n'
  } >"$conf/QZREPORT.INI"
  grep -qx "PrinterPorts=office" "$conf/QZREPORT.INI" ||
    fail "printing.md's drawn pages settings name no queue office"
  print_invoice "$work/run.log"
  doc=$(received queue 2)
  pdftotext "$doc" "$work/drawn.txt" 2>"$work/pdftotext.err" ||
    { cat "$work/pdftotext.err"; fail "the drawn page is no PDF that pdftotext reads"; }
  has_invoice_text "$work/drawn.txt" "the drawn page"
  unset CUPS_SERVER
fi

# server.md: the report server started as "Starting and stopping" shows (a free port for
# 4141, the access log in this home), with the settings of "Who may connect"; the client
# library's fragment, made a program, runs a job on it and the job's file comes back; -K
# stops it.
{
  grep -v '^;' "$examples/QZREPORT.INI" | sed "s|^Directory=.*|Directory=$HOME/invoices|"
  section "$src/doc/server.md" "## Who may connect"
} >"$conf/QZREPORT.INI"
grep -qx "Allow=127.0.0.1, 192.168.10.0/24" "$conf/QZREPORT.INI" || fail "server.md's Allow line is not there"
start=$(section "$src/doc/server.md" "## Starting and stopping" | head -n 1)
case $start in reportserver\ *-P4141*-L/var/log/paxmere/*) ;; *) fail "server.md's start line changed: $start";; esac
mkdir -p "$work/srv" "$work/cli" "$HOME/log"
# The fragment's form: a page that prints its field NAME (a page without data prints nothing).
printf '%s\r\n' 'Page 2 0 0 0 0 0 1 1 "INVOICE" "" 0 0 0' \
  'Field 1 NAME 0 30 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 "" "" "" "1" -1 0 0 0 0 1 80 "" 0' \
  >"$work/srv/INVOICE.FRM"
server_pid=
for _ in 1 2 3 4 5; do
  # A port that was free a moment ago; when another process takes it first, the server
  # cannot listen and ends, and the next try takes another.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  line=$(echo "$start" | sed -e "s|-P4141|-P$port|" -e "s|/var/log/paxmere|$HOME/log|")
  # shellcheck disable=SC2086
  (cd "$work/srv" && exec "$build/bin/"$line) >"$work/server.out" 2>&1 &
  pid=$!
  up=
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    if python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1).close()" 2>/dev/null; then
      up=1
      break
    fi
    sleep 0.05
  done
  if [ -n "$up" ]; then
    server_pid=$pid
    pids+=("$pid")
    break
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
[ -n "$server_pid" ] || { cat "$work/server.out"; fail "server.md's start line started no server"; }
printf 'Remote.Hosts=127.0.0.1:%s\n' "$port" >"$work/cli/netclient.properties"
{
  echo '#include <stddef.h>'
  echo '#include <netclient/netclient.h>'
  echo 'int main(void) {'
  section "$src/doc/server.md" "## The client library"
  echo '  (void)h;  /* the fragment keeps the session handle it never needs again */'
  echo '  return 0;'
  echo '}'
} >"$work/client.c"
build_c "$work/client" "$work/client.c" -lnetclient
(cd "$work/cli" && QZRDIR=$work/cli "$work/client") >"$work/client.log" 2>&1 ||
  { cat "$work/client.log"; fail "server.md's client fragment failed"; }
[ -s "$work/cli/job.prn" ] || { cat "$work/server.out" "$work/client.log"; fail "the job's file did not come back as job.prn"; }
pdftotext "$work/cli/job.prn" - | grep -qF "..." || fail "the file that came back is not the job's PDF"
"$build/bin/reportserver" -K -P"$port" >"$work/stop.log" 2>&1 || { cat "$work/stop.log"; fail "reportserver -K failed"; }
for _ in $(seq 600); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$server_pid" 2>/dev/null || fail "reportserver -K did not stop the server"
[ "$(stat -c %a "$HOME/log/reportserver.log")" = 600 ] || fail "the access log is not 0600"
grep -q 127.0.0.1 "$HOME/log/reportserver.log" || fail "the access log names no client"

# forms.md's example lines (the items with their values, not the lines naming the tokens) make
# a form the reader takes whole, each item as the page describes it.
{
  printf 'Page 2 0 0 0 0 0 1 1 "EXAMPLES" "" 0 0 0\r\n'
  awk '/^```/ { f = !f } !f && /^    [A-Za-z]+ [0-9-]/ { printf "%s\r\n", substr($0, 5) }' "$src/doc/forms.md"
} >"$work/examples.frm"
[ "$(wc -l <"$work/examples.frm")" -gt 4 ] || fail "forms.md has no example lines"
"$build/bin/formdump" "$work/examples.frm" >"$work/examples.dump" 2>&1 ||
  { cat "$work/examples.frm" "$work/examples.dump"; fail "forms.md's example lines make no form"; }
for want in 'Name=\[CUSTOMER\]' 'Name=\[QTY\].*RpCnt=19 RepeatDir=1 Pitch=100.00' \
            'Name=\[TOTAL\].*Calc=\[PSUM(AMOUNT)\]' 'Name=\[JAN\]' 'QRCode\[0\].*Fields=\[1,2\]'; do
  grep -q "$want" "$work/examples.dump" || { cat "$work/examples.dump"; fail "forms.md's example lines do not read as $want"; }
done
# "What the reader refuses": a value past the engine's limits (a copy count over 999) is a
# refusal formdump answers with exit 1 and the status, as KySetForm answers -30.
printf 'Page 2 0 0 0 0 0 1000 1 "LIMIT"\r\n' >"$work/limit.frm"
if "$build/bin/formdump" "$work/limit.frm" >"$work/limit.dump" 2>&1; then
  cat "$work/limit.dump"; fail "formdump took a copy count over 999 as a form that reads"
fi
grep -q '^status=-30$' "$work/limit.dump" || { cat "$work/limit.dump"; fail "formdump's refusal names no -30"; }

# The C fragments: the print API's job (api.md) runs on the sample invoice; the first
# invoice's lines (getting-started.md) are the example program's; the declarations of
# scanning.md and server.md agree with the headers; the viewer's fragments build, and its
# reader reads a container the GDI back-end wrote.
cat "$examples/QZREPORT.INI" | sed "s|^Directory=.*|Directory=$HOME/invoices|" >"$conf/QZREPORT.INI"
: >"$conf/WIN.INI"
{
  echo '#include "printapi/printapi.h"'
  echo 'int main(void) {'
  echo '  const char* sjis_customer = "GUIDE CUSTOMER";'
  fenced "$src/doc/api.md" 1
  echo '  return 0;'
  echo '}'
} >"$work/api_job.c"
build_c "$work/api_job" "$work/api_job.c" -lprintapi
rm -f "$HOME"/invoices/*
(cd "$src/samples" && "$work/api_job") >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "api.md's job failed"; }
pdfs=("$HOME"/invoices/*.PDF)
[ -e "${pdfs[0]}" ] || { cat "$work/run.log"; fail "api.md's job printed no PDF file"; }
pdftotext "${pdfs[0]}" - | grep -q "GUIDE CUSTOMER" || fail "api.md's job does not show its customer"

# getting-started.md's fragment, with the example's helpers and its "..." left out, prints
# what it shows: the customer and the first row with its amount.
{
  sed -n '/^int main/q;p' "$examples/first_invoice.c"
  echo 'int main(int argc, char** argv) {'
  echo '  char buf[512];'
  echo '  int handle, status;'
  echo '  (void)argc;'
  echo '  (void)Fail;'
  fenced "$src/doc/getting-started.md" 1 | grep -vx '\.\.\.'
  echo '  return status != 0;'
  echo '}'
} >"$work/guide_invoice.c"
build_c "$work/guide_invoice" "$work/guide_invoice.c" -lprintapi
rm -f "$HOME"/invoices/*
(cd "$examples" && "$work/guide_invoice" forms/first_invoice.frm) >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "getting-started.md's fragment failed"; }
pdfs=("$HOME"/invoices/*.PDF)
[ -e "${pdfs[0]}" ] || fail "getting-started.md's fragment printed no PDF file"
pdftotext "${pdfs[0]}" - | tr -d ' \n' >"$work/guide_invoice.txt"
for want in 株式会社サンプル商事 コピー用紙 4,500; do
  grep -qF "$want" "$work/guide_invoice.txt" || fail "getting-started.md's fragment does not show $want"
done

{ echo '#include <formocr/formocr.h>'; fenced "$src/doc/scanning.md" 1; } >"$work/scanning.c"
"$cc" -std=c11 -Wall -Werror "${includes[@]}" -c "$work/scanning.c" -o "$work/scanning.o" ||
  fail "scanning.md's declaration does not agree with formocr.h"
{ echo '#include <netclient/netclient.h>'; fenced "$src/doc/server.md" 1; } >"$work/netclient_calls.c"
"$cc" -std=c11 -Wall -Werror "${includes[@]}" -c "$work/netclient_calls.c" -o "$work/netclient_calls.o" ||
  fail "server.md's list of calls does not agree with netclient.h"

{
  echo '#include <gtk/gtk.h>'
  echo '#include <emfviewer/emfviewer.h>'
  echo 'void show(GtkWidget* window) {'
  fenced "$src/doc/viewer.md" 1
  echo '}'
} >"$work/viewer_window.c"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Werror "${includes[@]}" $(pkg-config --cflags gtk+-3.0) -c \
  "$work/viewer_window.c" -o "$work/viewer_window.o" || fail "viewer.md's window fragment does not build"

# A container of one page, as printing.md's "The EMF container" writes it.
cat >"$work/container.c" <<'C'
#include "printapi/printapi.h"
int main(int argc, char** argv) {
  int h;
  if (argc != 3) return 2;
  h = KyInit();
  if (h <= 0) return 1;
  KySetSpoolFileName2(h, argv[1]);
  KySetForm(h, argv[2], 1);
  KysOut(h, "CUSTOMER", "GUIDE");  /* a page without data prints nothing */
  KyEndPage(h);
  return KyQuit(h) != 0;
}
C
build_c "$work/container" "$work/container.c" -lprintapi
printf '[Printer]\nDevice=PRINTER\n[PrintManage]\nSpoolMethod=2\n[Vuzed]\nFuncExecute=1\n' >"$conf/QZREPORT.INI"
(cd "$examples" && "$work/container" "$work/JOB1.EMC" forms/first_invoice.frm) >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "no EMF container was written"; }
mkdir -p "$work/mypages"
{
  echo '#include <emfviewer/emfviewer.h>'
  echo 'int main(void) {'
  fenced "$src/doc/viewer.md" 2 | sed -e "s|/var/spool/jobs/JOB1.EMC|$work/JOB1.EMC|" \
    -e "s|/tmp/mypages|$work/mypages|"
  echo '  return pages == 1 ? 0 : 1;'
  echo '}'
} >"$work/viewer_reader.c"
# The fragment reads the page record into a variable it leaves for the reader's own code.
build_c "$work/viewer_reader" "$work/viewer_reader.c" -lemfviewer -Wno-unused-variable
"$work/viewer_reader" || fail "viewer.md's reader does not read the container's one page"
[ -z "$(ls -A "$work/mypages")" ] || fail "viewer.md's reader left its page files behind"

echo "guide_test: ok"
