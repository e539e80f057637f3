// The C side of the header tests: compiled as C, called from the C++ tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QovraFieldLayout {
  const char* name;   // "record.field"
  size_t record_size;
  size_t offset;
} QovraFieldLayout;

// The layouts of the fields listed in record_layouts.inc as the C compiler
// sees them (c_record_layouts.c).
const QovraFieldLayout* QovraCFieldLayouts(size_t* count);

// Drives every export from C with a handle that was never created, as a C
// host would write the calls (c_host.c). Returns 0 when each gave the
// expected result, else the 1-based number of the first call that did not;
// *result gets that call's result.
int QovraCHostUnknownHandle(int32_t handle, int32_t* result);

#ifdef __cplusplus
}
#endif
