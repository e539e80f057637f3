/*
 * The public header on its own, compiled as C and as C++ of every standard
 * scripts/package_test lists: it must build without warnings, keep its
 * records' layout, and leave none of its helper macros behind.
 */
#include "qovra/qovra.h"

#if defined(QOVRA_ALIGN8) || defined(QOVRA_STATIC_ASSERT) || defined(QOVRA_CHECK_SIZE) || \
    defined(QOVRA_CHECK_OFFSET)
#error "a helper macro of qovra.h is still defined after the include"
#endif

/* A negative array size where a layout is wrong: the one check that works
 * in C89-style C and in C++98 alike. */
typedef char QovraCheckAlarmQuery[sizeof(QOVRAAlarmQuery) == 88 ? 1 : -1];
typedef char QovraCheckRecordQuery[sizeof(QOVRARecordQuery) == 88 ? 1 : -1];
typedef char QovraCheckRecordItem[sizeof(QOVRARecordItem) == 40 ? 1 : -1];

static void QOVRA_CALL OnStatus(int32_t handle, int32_t status, void* user) {
  (void)handle;
  (void)status;
  (void)user;
}

int main(void) {
  QOVRAStatusCallback fn = OnStatus;
  QovraCheckAlarmQuery a;
  QovraCheckRecordQuery b;
  QovraCheckRecordItem c;
  (void)a;
  (void)b;
  (void)c;
  return fn != 0 && QOVRA_REPLY_CMS_STATUS == 1000000 && QOVRA_TRANSPORT_TCP == 1 ? 0 : 1;
}
