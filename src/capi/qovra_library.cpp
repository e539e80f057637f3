// libqovra.so is the capi library linked whole; this unit only gives the
// shared library target a source of its own.
#include "qovra/qovra.h"
