// The tests' session on the graphics model (gfxkit::Session): it lives in testdata/, which the
// benchmarks share with the tests.
#pragma once

#include "testdata/gfx_session.h"
