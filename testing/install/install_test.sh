#!/usr/bin/env bash
# install_test.sh CMAKE BUILD-DIR SOURCE-DIR C-COMPILER (see README.md)
set -euo pipefail
cmake=$1 build=$2 src=$3 cc=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/paxinstall.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"; fail "cmake --install failed"; }

# The public interface, and nothing of the tests.
for f in include/paxmere/printapi/printapi.h include/paxmere/calc/fcl.h \
         include/paxmere/numlib/numlib.h include/paxmere/barlib/barlib.h \
         include/paxmere/formocr/formocr.h include/paxmere/emfviewer/emfviewer.h \
         include/paxmere/netclient/netclient.h include/paxmere/ifacelib/ifacelib.h \
         lib/pkgconfig/paxmere-netclient.pc lib/pkgconfig/paxmere-ifacelib.pc \
         lib/pkgconfig/paxmere-printapi.pc lib/cmake/Paxmere/PaxmereConfig.cmake \
         lib/paxmere/libprintapi.so lib/paxmere/libpdfout.so lib/paxmere/libmessages.so; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ ! -e "$prefix/lib/paxmere/libtestout.so" ] || fail "the test back-end is installed"
if [ -d "$prefix/bin" ]; then
  for p in "$prefix"/bin/*; do
    case $(basename "$p") in *_tests|*_test|*_fuzz|*_bench|formdump|paxdemo) fail "test program $p installed";; esac
  done
fi
for h in engine testing platform/profile.h printapi/backend_entries.h printapi/error_messages.h; do
  [ ! -e "$prefix/include/paxmere/$h" ] || fail "private header $h installed"
done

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

# The guide's first program, built two ways.
example=$src/doc/examples
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Werror "$example/first_invoice.c" -o "$work/first_pc" \
  $(pkg-config --cflags --libs paxmere-printapi) || fail "pkg-config build failed"
printf '#include <netclient/netclient.h>\nint main(void) { return KyConnectEx("127.0.0.1", 1) > 0; }\n' \
  >"$work/client.c"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Werror "$work/client.c" -o "$work/client_pc" \
  $(pkg-config --cflags --libs paxmere-netclient) || fail "pkg-config build of a client failed"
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
  $(pkg-config --cflags --libs paxmere-reportrt paxmere-queryrt paxmere-recordstore \
    paxmere-filesort paxmere-hashtable) || fail "the report program's pkg-config build failed"
mkdir -p "$work/cm"
cat >"$work/cm/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.16)
project(first_invoice C)
find_package(Paxmere REQUIRED)
add_executable(first_invoice $example/first_invoice.c)
target_link_libraries(first_invoice PRIVATE Paxmere::printapi)
CM
"$cmake" -S "$work/cm" -B "$work/cm/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package(Paxmere) failed"; }
"$cmake" --build "$work/cm/build" >>"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package build failed"; }

# Each program runs on the installed libraries only and prints the invoice to PDF.
unset PAXMERE_MODULE_PATH LD_LIBRARY_PATH
for prog in "$work/first_pc" "$work/cm/build/first_invoice"; do
  libs=$(ldd "$prog")  # not piped into grep -q: under pipefail an early exit fails the pipe
  case $libs in *"$prefix/lib/paxmere/libprintapi.so"*) ;; *) echo "$libs"; fail "$prog does not use the installed libprintapi.so";; esac
  home=$work/home-$(basename "$prog")
  mkdir -p "$home/pdf"
  # The guide's settings, as doc/getting-started.md installs them.
  sed "s|^Directory=.*|Directory=$home/pdf|" "$example/QZREPORT.INI" >"$home/QZREPORT.INI"
  (cd "$example" && PAXMERE_HOME=$home "$prog" forms/first_invoice.frm) >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "$prog failed"; }
  pdfs=("$home"/pdf/*.PDF)
  [ -e "${pdfs[0]}" ] || { cat "$work/run.log"; fail "$prog left no PDF file"; }
  pdf=${pdfs[0]}
  text=$(pdftotext -raw "$pdf" - | tr -d ' \n')
  for want in 御請求書 株式会社サンプル商事 コピー用紙 4,500 1,900 7,380 13,780; do
    case $text in *"$want"*) ;; *) echo "$text"; fail "$want is not on the page of $prog";; esac
  done
done
echo "install_test: ok"
