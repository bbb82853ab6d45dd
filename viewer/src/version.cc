// The file version of libemfviewer.so, read by the module loader's version query.
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")
