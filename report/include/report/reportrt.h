/* The report writer, libreportrt.so: the print API under printapi's own names (printapi.h),
   plus the calls of its own below. A report program includes this header and links
   -lreportrt in place of -lprintapi (pkg-config paxmere-reportrt). Texts are Shift-JIS; every
   call answers a status (0 or a negative code, see doc/reports.md). */
#pragma once
#include "printapi/printapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reports (a form opened with KySetForm mode 3 to 7). */
int KyEndRecord(int handle);  /* the field outputs since the last call make one report record */
int KyPrint(int handle);      /* sorts, groups, totals and prints the report records */

/* Printing from a database query (libqueryrt.so). */
int KySetQuery(int handle, int owner, const char* data_source, const char* source, int mode);
int KyCondition(int handle, const char* text, int mode);
int KyExecQuery(int handle);                     /* one record or page per row */
int KyOutputQuery(int handle, const char* file); /* the rows as a comma-separated file */

/* Record selection with the texts of expanding fields, and their room on the page. */
int KySetRecord2(int handle, const char* record, int a, int b, int c, int d);
int KySetRecordEx(int handle, const char* record, int mode, int count, const char** fields,
                  const char** texts);
int KyCheckSpaceEx(int handle, const char* record, int count, const char** fields,
                   const char** texts);

/* Columns of a columned form. */
int KySetColumn(int handle, const char* name, int a, int b, int c, int d);
int KyCheckColumn(int handle, const char* name);
int KyGetColumnInfo(int handle, const char* name, void* info);
int KyGetFieldInfo2(int handle, const char* subform, const char* record, const char* field,
                    FieldInfo* info);
int KySetColumnLayout(int handle, const char* name);
int KySetColumnLayout2(int handle, const char* name, int a, int b, int c, int d);
int KySetColumnId(int handle, int id);

/* Calls printapi lacks, answered by the report writer. */
int KyAdjustd2(int handle, int x, int y);
int KyAdjustm2(int handle, int x, int y);
int KyFeed(int handle, int a, int b);
int KySetClientInfo2(int handle, const char* computer, const char* user);
int KySetUseSaveMode2(int handle);

#ifdef __cplusplus
}
#endif
