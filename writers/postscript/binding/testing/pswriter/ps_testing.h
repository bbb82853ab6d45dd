// What the tests and fuzz targets of a back-end that carries this writer may reach inside it:
// the writer's state (page, text cache, settings, the production printer's temporary file) and
// the text and picture entry points the engine calls. They include this header and link
// `pswriter_testing`, never the binding's folder, so the writer alone decides what its
// back-ends' tests see.
#pragma once
#include "../../ps_state.h"
