// The print-manager session fixture lives with the stand-in (api/pmstandin/tests).
#pragma once
#include "../pmstandin/tests/pm_fixture.h"
