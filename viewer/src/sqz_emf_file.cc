// CreateSqzEmfFile: the reader for outside programs, as an object whose first member points
// at a table of nine operations (the slot order callers index by). Every slot catches what
// the reader may throw (memory running out) and answers with the slot's failure value.
#include <new>

#include "emf_reader.h"
#include "platform/export.h"

namespace {

emfv::EmfFileReader* ReaderOf(SqzEmfFile* self) {
  return self ? static_cast<emfv::EmfFileReader*>(self->reader) : nullptr;
}

int SlotOpen(SqzEmfFile* self, const char* path) {
  emfv::EmfFileReader* r = ReaderOf(self);
  if (!r || !path) return kEmfErrOpen;
  try {
    return r->Open(path);
  } catch (...) {
    r->Close();
    return kEmfErrOpen;
  }
}

void SlotClose(SqzEmfFile* self) {
  if (emfv::EmfFileReader* r = ReaderOf(self)) r->Close();
}

EmfPageInfo* SlotGetPageRecord(SqzEmfFile* self, int page) {
  emfv::EmfFileReader* r = ReaderOf(self);
  return r ? r->GetPageRecord(page) : nullptr;
}

char* SlotGetPageFileName(SqzEmfFile* self, int page, char* buffer, int size) {
  emfv::EmfFileReader* r = ReaderOf(self);
  if (!r) return nullptr;
  try {
    return r->GetPageFileName(page, buffer, size);
  } catch (...) {
    return nullptr;
  }
}

unsigned char SlotIsPlainEmf(SqzEmfFile* self) {
  emfv::EmfFileReader* r = ReaderOf(self);
  return r && r->IsPlainEmf() ? 1 : 0;
}

int SlotFileKind(SqzEmfFile* self) {
  emfv::EmfFileReader* r = ReaderOf(self);
  return r ? r->FileKind() : kEmfKindContainer;
}

int SlotPageCount(SqzEmfFile* self) {
  emfv::EmfFileReader* r = ReaderOf(self);
  return r ? r->PageCount() : 0;
}

void SlotSetTempDirectory(SqzEmfFile* self, const char* path) {
  emfv::EmfFileReader* r = ReaderOf(self);
  if (!r) return;
  try {
    r->SetTempDirectory(path ? path : "");
  } catch (...) {
  }
}

void SlotRelease(SqzEmfFile* self) {
  if (!self) return;
  delete ReaderOf(self);  // its destructor closes it: the page files go
  delete self;
}

constexpr SqzEmfFileOps kOps = {
    SlotOpen,     SlotClose,     SlotGetPageRecord,    SlotGetPageFileName, SlotIsPlainEmf,
    SlotFileKind, SlotPageCount, SlotSetTempDirectory, SlotRelease};

}  // namespace

extern "C" PAXMERE_EXPORT SqzEmfFile* CreateSqzEmfFile(void) {
  auto* object = new (std::nothrow) SqzEmfFile;
  if (!object) return nullptr;
  object->ops = &kOps;
  object->reader = new (std::nothrow) emfv::EmfFileReader;
  if (!object->reader) {
    delete object;
    return nullptr;
  }
  return object;
}
