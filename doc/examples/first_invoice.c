/* first_invoice: prints forms/first_invoice.frm with three detail rows through the print API.
 * Build:  cc first_invoice.c $(pkg-config --cflags --libs paxmere-printapi) -o first_invoice
 * Run:    ./first_invoice forms/first_invoice.frm
 * The printer is whatever QZREPORT.INI in the settings folder names (see doc/settings.md).
 * The print API takes Shift-JIS texts; this program keeps its texts in UTF-8 and converts
 * each one at the call with iconv. */
#include <iconv.h>
#include <stdio.h>
#include <string.h>

#include "printapi/printapi.h"

/* UTF-8 to Shift-JIS (code page 932) in a buffer of the caller's. */
static const char* Sjis(const char* utf8, char* out, size_t size) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  char* in = (char*)utf8;
  size_t in_left = strlen(utf8), out_left = size - 1;
  char* o = out;
  if (cd == (iconv_t)-1) return utf8;
  iconv(cd, &in, &in_left, &o, &out_left);
  *o = '\0';
  iconv_close(cd);
  return out;
}

/* Prints the message of the last status (Shift-JIS) in UTF-8. */
static int Fail(const char* call, int status) {
  char sjis[256], text[1024];
  iconv_t cd = iconv_open("UTF-8", "CP932");
  char *in = KyGetErrorString(sjis), *o = text;
  size_t in_left = strlen(sjis), out_left = sizeof text - 1;
  iconv(cd, &in, &in_left, &o, &out_left);
  *o = '\0';
  iconv_close(cd);
  fprintf(stderr, "%s: status %d: %s\n", call, status, text);
  return 1;
}

int main(int argc, char** argv) {
  static const struct {
    const char* item;
    const char* qty;
    const char* price;
  } rows[] = {{"コピー用紙 A4 500枚", "10", "450"},
              {"ボールペン 黒 10本入", "5", "380"},
              {"トナーカートリッジ", "1", "7380"}};
  char buf[512];
  int handle, status, i;
  if (argc != 2) {
    fprintf(stderr, "usage: first_invoice FORM-FILE\n");
    return 2;
  }
  handle = KyInit();
  if (handle <= 0) return Fail("KyInit", handle);
  /* Mode 1: fields are named in the calls. */
  status = KySetForm(handle, argv[1], 1);
  if (status < 0) return Fail("KySetForm", status);
  KysOut(handle, "CUSTOMER", Sjis("株式会社サンプル商事", buf, sizeof buf));
  KysOut(handle, "ISSUED", Sjis("2026年12月17日", buf, sizeof buf));
  for (i = 0; i < 3; ++i) {
    /* Repetition i + 1 of each repeated field: one detail row. */
    KysOutn(handle, "ITEM", i + 1, Sjis(rows[i].item, buf, sizeof buf));
    KysOutn(handle, "QTY", i + 1, rows[i].qty);
    KysOutn(handle, "PRICE", i + 1, rows[i].price);
  }
  status = KyEndPage(handle);
  if (status < 0) return Fail("KyEndPage", status);
  status = KyQuit(handle);
  if (status < 0) return Fail("KyQuit", status);
  printf("printed\n");
  return 0;
}
