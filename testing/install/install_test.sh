#!/usr/bin/env bash
# install_test.sh CMAKE BUILD-DIR SOURCE-DIR C-COMPILER [C++-COMPILER] (see README.md)
set -euo pipefail
cmake=$(command -v "$1") build=$(cd "$2" && pwd) src=$(cd "$3" && pwd) cc=$(command -v "$4")
cxx=$(command -v "${5:-c++}")
work=$(mktemp -d "${TMPDIR:-/tmp}/paxinstall.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

# The guide's commands (doc/getting-started.md) run as written, in a home of their own, from a
# folder where doc/ and build/ are the tree's: each indented block of a numbered step, as
# step<N>-<k> (k from 1 in the step). The build's own steps (scripts/setup, configure, build)
# made the build this test runs in and are left out.
export HOME=$work/home
mkdir -p "$HOME" "$work/top" "$work/tools"
unset PAXMERE_HOME XDG_CONFIG_HOME PAXMERE_MODULE_PATH PAXMERE_MODULE_OVERRIDE LD_LIBRARY_PATH
ln -s "$src/doc" "$work/top/doc"
ln -s "$build" "$work/top/build"
# The guide's cc and cmake are the build's.
printf '#!/bin/sh\nexec "%s" "$@"\n' "$cc" >"$work/tools/cc"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$cmake" >"$work/tools/cmake"
chmod +x "$work/tools/cc" "$work/tools/cmake"
export PATH=$work/tools:$PATH
awk -v out="$work/step" '
  /^```/ { fenced = !fenced; next }
  fenced { next }
  /^## [0-9]+\./ { step = $2 + 0; k = 0; inblock = 0; next }
  /^    / && step {
    if (!inblock) { k++; inblock = 1 }
    print substr($0, 5) > (out step "-" k)
    next
  }
  { inblock = 0 }
' "$src/doc/getting-started.md"
step() {  # step N-K: the block's file, which must exist
  [ -f "$work/step$1" ] || fail "doc/getting-started.md has no block $1"
  echo "$work/step$1"
}
run_step() {  # run_step N-K [FILTER]: runs the block in the guide's folder; its output in $work/out
  local block
  block=$(step "$1")
  (cd "$work/top" && bash -euo pipefail "$block") >"$work/out" 2>&1 ||
    { cat "$block" "$work/out"; fail "the guide's block $1 failed"; }
}
prefix=$HOME/paxmere

# 1. Build and install (stripped, as the guide says).
grep -v -e '^scripts/setup' -e '^cmake -S' -e '^cmake --build' "$(step 1-1)" >"$work/install.sh"
grep -q -- '--install build' "$work/install.sh" || fail "step 1 does not install"
(cd "$work/top" && bash -euo pipefail "$work/install.sh") >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "the guide's install failed"; }
if readelf -S "$prefix/lib/paxmere/libprintapi.so" | grep -q '\.debug_'; then
  fail "libprintapi.so is installed with its debug information"
fi

# The public interface, and nothing of the tests.
for f in include/paxmere/printapi/printapi.h include/paxmere/calc/fcl.h \
         include/paxmere/numlib/numlib.h include/paxmere/barlib/barlib.h \
         include/paxmere/formocr/formocr.h include/paxmere/emfviewer/emfviewer.h \
         include/paxmere/netclient/netclient.h include/paxmere/ifacelib/ifacelib.h \
         lib/pkgconfig/paxmere-netclient.pc lib/pkgconfig/paxmere-ifacelib.pc \
         lib/pkgconfig/paxmere-printapi.pc lib/cmake/Paxmere/PaxmereConfig.cmake \
         lib/paxmere/libprintapi.so lib/paxmere/libpdfout.so lib/paxmere/libmessages.so \
         lib/paxmere/libgdiout.so lib/paxmere/libpaxwindow.so; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ ! -e "$prefix/lib/paxmere/libtestout.so" ] || fail "the test back-end is installed"
if [ -d "$prefix/bin" ]; then
  for p in "$prefix"/bin/*; do
    name=$(basename "$p")
    case $name in *_tests|*_test|*_fuzz|*_bench|formdump|paxdemo) fail "test program $p installed";; esac
    # A manual page for every program (usage_test checks that it lists the program's options).
    pages=("$prefix"/share/man/man[18]/"$name".[18])
    [ -e "${pages[0]}" ] || fail "no manual page for $name in share/man"
  done
fi
# The guide and its examples.
for f in README.md getting-started.md forms.md examples/first_invoice.c examples/QZREPORT.INI \
         examples/forms/first_invoice.frm examples/data/first_invoice.txt; do
  cmp -s "$src/doc/$f" "$prefix/share/doc/paxmere/$f" || fail "share/doc/paxmere/$f is not doc/$f"
done
[ ! -e "$prefix/share/doc/paxmere/man" ] || fail "the manual pages' sources are installed as doc"
for h in engine testing platform/profile.h printapi/backend_entries.h printapi/error_messages.h; do
  [ ! -e "$prefix/include/paxmere/$h" ] || fail "private header $h installed"
done

# Every installed header compiles alone, as C and as C++, and the installed headers are the
# public ones (cmake/public_headers.txt names the library of each).
inc=$prefix/include/paxmere
owners=$build/cmake/public_headers.txt
[ -s "$owners" ] || fail "no $owners"
(cd "$inc" && find . -name '*.h' | sed 's|^\./||' | sort) >"$work/headers"
awk '{print $2}' "$owners" | sort -u >"$work/owned"
cmp -s "$work/headers" "$work/owned" ||
  { diff "$work/owned" "$work/headers" || true; fail "the installed headers are not the public ones"; }
while read -r h; do
  printf '#include "%s"\n' "$h" >"$work/alone.c"
  cp "$work/alone.c" "$work/alone.cc"
  "$cc" -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$work/alone.c" ||
    fail "$h does not compile alone as C"
  "$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "$work/alone.cc" ||
    fail "$h does not compile alone as C++"
done <"$work/headers"

# Every library with a pkg-config file has a CMake target, and a program that takes the
# address of every function its headers declare (and the headers they include) links with
# that library alone, through `pkg-config --libs paxmere-<lib>` and through its target
# Paxmere::<lib>: a call the header declares and the library does not export, or one of a
# library the .pc file does not require, fails the link. query/dbdriver.h declares what a
# database driver exports, not the query runtime: its functions are left out. GCC's
# -aux-info lists the declarations.
gcc=$(command -v gcc) || fail "gcc is needed to list the headers' declarations"
links=$work/links
mkdir -p "$links"
libs=$(cd "$prefix/lib/pkgconfig" && ls paxmere-*.pc | sed 's/^paxmere-//; s/\.pc$//')
for lib in $libs; do
  headers=$(awk -v l="$lib" '$1 == l {print $2}' "$owners")
  [ -n "$headers" ] || fail "paxmere-$lib.pc has no header"
  for h in $headers; do printf '#include "%s"\n' "$h"; done >"$links/$lib.h.c"
  "$gcc" -std=c11 -aux-info "$links/$lib.aux" -fsyntax-only -I"$inc" "$links/$lib.h.c" ||
    fail "the headers of $lib do not compile together"
  grep -F "/* $inc/" "$links/$lib.aux" | grep -v -F "/query/dbdriver.h:" | grep -E ':[NO]C \*/' |
    sed -E 's|^/\* [^ ]+ \*/ ||; s/^([^(]*[ *])?([A-Za-z_][A-Za-z0-9_]*) \(.*/\2/' |
    sort -u >"$links/$lib.calls"
  [ -s "$links/$lib.calls" ] || fail "the headers of $lib declare no function"
  {
    cat "$links/$lib.h.c"
    echo 'void* all[] = {'
    sed 's/.*/  (void*)\&&,/' "$links/$lib.calls"
    echo '};'
    echo 'int main(void) { return all[0] == 0; }'
  } >"$links/$lib.c"
  # shellcheck disable=SC2046
  "$cc" -std=c11 -Wall -Werror "$links/$lib.c" -o "$links/$lib.pc.out" \
    $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs "paxmere-$lib") ||
    fail "a program calling every function of $lib's headers does not link with pkg-config"
done
{
  echo 'cmake_minimum_required(VERSION 3.16)'
  echo 'project(links C)'
  echo 'find_package(Paxmere REQUIRED)'
  echo "foreach(lib IN ITEMS $(echo $libs))"
  echo '  if(NOT TARGET Paxmere::${lib})'
  echo '    message(FATAL_ERROR "no target Paxmere::${lib}")'
  echo '  endif()'
  echo '  add_executable(${lib}_program ${lib}.c)'
  echo '  target_link_libraries(${lib}_program PRIVATE Paxmere::${lib})'
  echo 'endforeach()'
} >"$links/CMakeLists.txt"
cmake -S "$links" -B "$links/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  >"$links/cmake.log" 2>&1 || { cat "$links/cmake.log"; fail "find_package(Paxmere) failed"; }
cmake --build "$links/build" >>"$links/cmake.log" 2>&1 ||
  { cat "$links/cmake.log"; fail "a program calling every function of a library's headers does not link with find_package"; }

# printapi.h declares every export: a C file naming each exported function compiles.
{
  echo '#include "printapi/printapi.h"'
  echo 'void* all[] = {'
  nm -D --defined-only "$prefix/lib/paxmere/libprintapi.so" | awk '$2 == "T" {print $3}' |
    grep -v '^Paxmere' | sed 's/.*/  (void*)\&&,/'
  echo '};'
} >"$work/exports.c"
"$cc" -std=c11 -Wall -Werror -c -I"$prefix/include/paxmere" "$work/exports.c" -o "$work/exports.o" ||
  fail "printapi.h does not declare every export"
# So do the client library's and the interface library's headers.
for pair in netclient:netclient/netclient.h ifacelib:ifacelib/ifacelib.h; do
  lib=${pair%%:*} header=${pair#*:}
  {
    echo "#include \"$header\""
    echo 'void* all[] = {'
    nm -D --defined-only "$prefix/lib/paxmere/lib$lib.so" | awk '$2 == "T" {print $3}' |
      grep -v -e '^Paxmere' -e '^__dummy__' | sed 's/.*/  (void*)\&&,/'
    echo '};'
  } >"$work/exports_$lib.c"
  "$cc" -std=c11 -Wall -Werror -c -I"$prefix/include/paxmere" "$work/exports_$lib.c" \
    -o "$work/exports_$lib.o" || fail "$header does not declare every export"
done
# The other public headers compile as C.
for h in calc/fcl.h numlib/numlib.h barlib/barlib.h formocr/formocr.h emfviewer/emfviewer.h; do
  printf '#include "%s"\nint x;\n' "$h" >"$work/h.c"
  "$cc" -std=c11 -Wall -Werror -c -I"$prefix/include/paxmere" "$work/h.c" -o "$work/h.o" ||
    fail "$h does not compile as C"
done

# The report writer's header declares every export of libreportrt.so (the print API's through
# printapi.h), the query runtime's every export of libqueryrt.so; the record store, sort and
# hash headers compile as C.
for lib in reportrt:report/reportrt.h queryrt:query/queryrt.h; do
  {
    echo "#include \"${lib#*:}\""
    echo 'void* all[] = {'
    nm -D --defined-only "$prefix/lib/paxmere/lib${lib%%:*}.so" | awk '$2 == "T" {print $3}' |
      grep -v '^Paxmere' | sed 's/.*/  (void*)\&&,/'
    echo '};'
  } >"$work/exports.c"
  "$cc" -std=c11 -Wall -Werror -c -I"$prefix/include/paxmere" "$work/exports.c" -o "$work/exports.o" ||
    fail "${lib#*:} does not declare every export"
done
for h in report/recordstore.h report/filesort.h report/hashtable.h; do
  printf '#include "%s"\nint x;\n' "$h" >"$work/h.c"
  "$cc" -std=c11 -Wall -Werror -c -I"$prefix/include/paxmere" "$work/h.c" -o "$work/h.o" ||
    fail "$h does not compile as C"
done

# 2. Settings: the settings as shown are the example's (without its comments), and the guide's
# commands install them.
cmp -s <(tr -d '\r' <"$(step 2-2)") <(tr -d '\r' <"$src/doc/examples/QZREPORT.INI" | grep -v '^;') ||
  fail "the settings the guide shows are not doc/examples/QZREPORT.INI"
run_step 2-1
grep -qx "Directory=$HOME/invoices" "$HOME/.config/paxmere/QZREPORT.INI" ||
  fail "the guide's settings do not print to ~/invoices"

# 3. The form: every line shown is a line of the example form (in UTF-8), and the conversion
# command turns the form in UTF-8 back into the file itself.
form=$src/doc/examples/forms/first_invoice.frm
iconv -f CP932 -t UTF-8 "$form" | tr -d '\r' >"$work/form.utf8"
while IFS= read -r line; do
  [ "$line" = "..." ] && continue
  grep -qxF -- "$line" "$work/form.utf8" || fail "the guide shows a form line that is not in the form: $line"
done <"$(step 3-1)"
cp "$work/form.utf8" "$work/top/my_invoice.utf8.frm"
run_step 3-2
cmp -s "$work/top/my_invoice.frm" "$form" || fail "the guide's conversion does not give the form file"

# 4. The program, built with pkg-config, and with CMake from the guide's CMakeLists.txt.
run_step 4-1
[ -x "$HOME/first_invoice" ] || fail "the guide's pkg-config build left no ~/first_invoice"
# A client of the report server builds the same way.
printf '#include <netclient/netclient.h>\nint main(void) { return KyConnectEx("127.0.0.1", 1) > 0; }\n' \
  >"$work/client.c"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Werror "$work/client.c" -o "$work/client_pc" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs paxmere-netclient) ||
  fail "pkg-config build of a client failed"
# A report program from declared signatures, linked through the report writer's pkg-config
# files (the record store's, the sort library's and the hash tables' with it).
cat >"$work/report.c" <<'C'
#include "report/reportrt.h"
#include "report/filesort.h"
#include "report/hashtable.h"
#include "query/queryrt.h"
int main(void) {
  int h = KyInit();
  int r = KySetQuery(h, 0, "", "none.qry", 0) + KyEndRecord(h) + KyPrint(h);
  DslHandle* d = 0;
  r += DslGetHandle(&d, "NONE", 0) + (KyqLastError(0) != 0);
  return KyQuit(h) + (r > 1000);
}
C
"$cc" -std=c11 -Wall -Werror "$work/report.c" -o "$work/report" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs paxmere-reportrt \
    paxmere-queryrt paxmere-recordstore paxmere-filesort paxmere-hashtable) ||
  fail "the report program's pkg-config build failed"
# doc/reports.md's build lines as written: the first for a program of the report writer's own
# calls, the second (one command over two lines) for the program above.
awk '/^    cc report\.c/ { line = substr($0, 5); if (line ~ /\\$/) { getline more; line = substr(line, 1, length(line) - 1) " " more }; print line }' \
  "$src/doc/reports.md" >"$work/report_lines"
[ "$(wc -l <"$work/report_lines")" = 2 ] || fail "doc/reports.md has not its two cc report.c lines"
mkdir -p "$work/rl1" "$work/rl2"
printf '#include "report/reportrt.h"\nint main(void) { int h = KyInit(); KyEndRecord(h); KyPrint(h); return KyQuit(h) > 1000; }\n' \
  >"$work/rl1/report.c"
cp "$work/report.c" "$work/rl2/report.c"
for k in 1 2; do
  (cd "$work/rl$k" && PKG_CONFIG_PATH=$prefix/lib/pkgconfig bash -euo pipefail -c "$(sed -n "${k}p" "$work/report_lines")") \
    >"$work/rl$k.log" 2>&1 || { cat "$work/rl$k.log"; fail "doc/reports.md's build line $k failed"; }
  [ -x "$work/rl$k/a.out" ] || fail "doc/reports.md's build line $k built no program"
done
mkdir -p "$work/cm"
cp "$(step 4-2)" "$work/cm/CMakeLists.txt"
cp "$src/doc/examples/first_invoice.c" "$work/cm/"
cmake -S "$work/cm" -B "$work/cm/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package(Paxmere) failed"; }
cmake --build "$work/cm/build" >>"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package build failed"; }

# The table's column headings each lie inside their column: the spans of the detail fields
# below them (ITEM 230-1680, QTY 1880-2150, PRICE 2230-2600, AMOUNT 2680-3050 in 1/400 inch,
# times 0.18 for points), in the header row (y 800-880: 144-158.4 pt). A heading spread past
# its column's end reads as part of the next one ("名数 量").
check_headings() {
  pdftotext -bbox "$1" - | awk '
    BEGIN {
      n = split("品名 数量 単価 金額", want, " ")
      split("41.4 338.4 401.4 482.4", lo, " "); split("302.4 387.0 468.0 549.0", hi, " ")
    }
    /<word / {
      match($0, /xMin="[0-9.]+"/); x0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /xMax="[0-9.]+"/); x1 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      match($0, /yMin="[0-9.]+"/); y0 = substr($0, RSTART + 6, RLENGTH - 7) + 0
      if (y0 < 140 || y0 > 158.4) next
      w = $0; sub(/.*">/, "", w); sub(/<\/word>.*/, "", w)
      for (i = 1; i <= n; i++)
        if (x0 >= lo[i] - 1 && x0 <= hi[i]) {
          got[i] = got[i] w
          if (x1 > hi[i] + 1) { printf "%s ends at %.1f, past its column (%.1f)\n", w, x1, hi[i]; bad = 1 }
        }
    }
    END {
      for (i = 1; i <= n; i++)
        if (got[i] != want[i]) { printf "column %d holds [%s], not [%s]\n", i, got[i], want[i]; bad = 1 }
      exit bad
    }'
}
# What the invoice must show: its texts, its column headings in their columns, and the mode
# the user's umask gives the file.
check_invoice() {  # check_invoice PDF MODE
  local text mode
  text=$(pdftotext -raw "$1" - | tr -d ' \n')
  for want in 御請求書 株式会社サンプル商事 コピー用紙 4,500 1,900 7,380 13,780; do
    case $text in *"$want"*) ;; *) echo "$text"; fail "$want is not on the page of $1";; esac
  done
  check_headings "$1" || fail "the invoice's column headings leave their columns"
  mode=$(stat -c %a "$1")
  [ "$mode" = "$2" ] || fail "$1 is $mode, not $2"
}
uses_install() {  # the program runs on the installed libraries only
  local libs
  libs=$(ldd "$1")  # not piped into grep -q: under pipefail an early exit fails the pipe
  case $libs in *"$prefix/lib/paxmere/libprintapi.so"*) ;; *) echo "$libs"; fail "$1 does not use the installed libprintapi.so";; esac
}

# 5. Print, under umask 022: the PDF is 0644.
uses_install "$HOME/first_invoice"
umask 022
run_step 5-1
pdfs=("$HOME"/invoices/*.PDF)
[ -e "${pdfs[0]}" ] || { cat "$work/out"; fail "the guide's print left no PDF file in ~/invoices"; }
grep -q "PDF.*\.PDF" "$work/out" || { cat "$work/out"; fail "the guide's ls shows no PDF file"; }
check_invoice "${pdfs[0]}" 644

# The CMake build prints the same, under umask 077: the PDF is 0600.
uses_install "$work/cm/build/first_invoice"
rm -f "$HOME"/invoices/*.PDF
(cd "$work/top/doc/examples" && umask 077 && "$work/cm/build/first_invoice" forms/first_invoice.frm) \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "the CMake build's program failed"; }
pdfs=("$HOME"/invoices/*.PDF)
[ -e "${pdfs[0]}" ] || { cat "$work/run.log"; fail "the CMake build's program left no PDF file"; }
check_invoice "${pdfs[0]}" 600

# doc/printing.md, "To a file": its QZREPORT.INI (of "To a CUPS queue", with Printer=tofile as
# the text says, and the guide's formula switch) and its WIN.INI, with /home/me the home; the
# port's file gets the mode the umask gives.
section() {  # section FILE HEADING: the indented lines under the heading
  awk -v h="$2" '$0 == h { f = 1; next } /^#/ { f = 0 } f && /^    / { print substr($0, 5) }' "$1"
}
conf=$HOME/.config/paxmere
section "$src/doc/printing.md" "### To a CUPS queue" | sed 's/^Printer=office$/Printer=tofile/' \
  >"$conf/QZREPORT.INI"
grep -qx "Printer=tofile" "$conf/QZREPORT.INI" || fail "printing.md's queue settings name no Printer=office"
printf '[Vuzed]\nFuncExecute=1\n' >>"$conf/QZREPORT.INI"
section "$src/doc/printing.md" "### To a file" | sed "s|/home/me|$HOME|" >"$conf/WIN.INI"
grep -q "^tofile=RAW,FILE:$HOME/out/invoice.ps" "$conf/WIN.INI" || fail "printing.md's file port is not tofile"
mkdir -p "$HOME/out"
(cd "$work/top/doc/examples" && umask 022 && "$HOME/first_invoice" forms/first_invoice.frm) \
  >"$work/run.log" 2>&1 || { cat "$work/run.log"; fail "printing to printing.md's file port failed"; }
grep -aq '%!PS' "$HOME/out/invoice.ps" || fail "printing.md's file port got no PostScript"
mode=$(stat -c %a "$HOME/out/invoice.ps")
[ "$mode" = 644 ] || fail "the port's file is $mode under umask 022, not 644"
echo "install_test: ok"
