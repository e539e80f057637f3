/* The public header compiled as C: the record layouts the C compiler sees,
 * for comparison with those of C++. */
#include <qovra/qovra.h>

#include "capi/c_host.h"

#define X(rec, field) {#rec "." #field, sizeof(rec), offsetof(rec, field)},
static const QovraFieldLayout kLayouts[] = {
#include "capi/record_layouts.inc"
};
#undef X

const QovraFieldLayout* QovraCFieldLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
