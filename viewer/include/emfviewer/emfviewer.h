/* emfviewer: the viewer of multi-page EMF containers and compressed page files, and the
 * reader of those files that outside programs reach through CreateSqzEmfFile.
 *
 * Paths are Shift-JIS texts as the system passes them; Windows paths ("C:\A\B") are taken
 * as local paths. Nothing here throws; every call answers with its status. */
#ifndef EMFVIEWER_EMFVIEWER_H
#define EMFVIEWER_EMFVIEWER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One page's settings, 72 bytes: the thirteen int32 and two doubles of the page record of
 * the container (the record's bytes 4 to 71), in the record's order. */
typedef struct EmfPageInfo {
  int32_t Resolution;  /* dots per inch of the page's drawing; -1 while a compressed page
                          file's page is not extracted; 400 for a plain EMF */
  int32_t Paper;       /* 0 postcard, 1 A5, 2 A4, 3 A3, 4 B5, 5 B4, 6 letter, 7 free size */
  int32_t Landscape;   /* non-zero: landscape */
  int32_t FreeWidth;   /* free size: paper width in 0.1 mm (0: none given) */
  int32_t LengthLines; /* free size: paper length in lines of 1/6 inch */
  int32_t Reduction;   /* reduction kind 0 to 5 */
  int32_t Tray;        /* paper tray 0 to 4 */
  int32_t Duplex;      /* duplex mode 0 to 3 (0 simplex) */
  int32_t Extra[5];    /* handed on unchanged */
  int32_t Unused;      /* alignment; not set from the file */
  double Doubles[2];   /* handed on unchanged */
} EmfPageInfo;

/* File kinds, as FileKind answers. */
enum { kEmfKindPlain = 0, kEmfKindContainer = 1, kEmfKindCompressed = 2, kEmfKindPageFile = 3 };

/* Codes of Open. */
enum {
  kEmfErrOpen = -1,
  kEmfErrRead = -2,
  kEmfErrInflate = -3,
  kEmfErrTempOpen = -4,
  kEmfErrTempWrite = -5,
  kEmfErrBadFile = -7
};

typedef struct SqzEmfFile SqzEmfFile;

/* The reader's nine operations, in their slot order; each takes the object first. */
typedef struct SqzEmfFileOps {
  int (*Open)(SqzEmfFile* self, const char* path); /* page count, or a code above */
  void (*Close)(SqzEmfFile* self);
  /* The page's settings (page from 0), owned by the reader until Close; null outside. */
  EmfPageInfo* (*GetPageRecord)(SqzEmfFile* self, int page);
  /* The page file's name into buffer (at most size bytes; no terminator when the name is
   * exactly size long); null when the name is longer or the page is outside. The name is
   * empty when a compressed page cannot be extracted. */
  char* (*GetPageFileName)(SqzEmfFile* self, int page, char* buffer, int size);
  unsigned char (*IsPlainEmf)(SqzEmfFile* self);
  int (*FileKind)(SqzEmfFile* self);
  int (*PageCount)(SqzEmfFile* self);
  /* The folder page files are made in (before Open); by default the folder that was current
   * when the object was made. */
  void (*SetTempDirectory)(SqzEmfFile* self, const char* path);
  void (*Release)(SqzEmfFile* self); /* Close, then frees the object */
} SqzEmfFileOps;

struct SqzEmfFile {
  const SqzEmfFileOps* ops;
  void* reader; /* the reader the object owns */
};

/* A new reader object, or null when memory runs out. */
SqzEmfFile* CreateSqzEmfFile(void);

/* The viewer window, modal; each answers 0. print_flag (its low byte) enables PRINT. The
 * parent window is the caller's GtkWindow (or null): it is disabled while the viewer runs,
 * and PRINT then does not print but sends it message 0x4187 (both parameters 0), calling
 * the EmfWindowProc that the caller stored on it with
 * g_object_set_data(window, EMFVIEWER_WINDOW_PROC, proc). */
#define EMFVIEWER_WINDOW_PROC "paxmere-window-proc"
#define EMFVIEWER_PRINT_MESSAGE 0x4187
typedef intptr_t (*EmfWindowProc)(void* window, unsigned message, uintptr_t wparam,
                                  intptr_t lparam);
int EmfFileViewFlg(const char* path, int print_flag, void* parent);
int EmfFileViewFile(const char* path);
int EmfFileView(void* parent, const char* path);

#ifdef __cplusplus
}
#endif

#endif
