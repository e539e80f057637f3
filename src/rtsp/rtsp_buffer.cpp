/*
 * Passes bytes to the base buffer's Append and turns any refusal into -1.
 */
#include "rtsp/rtsp_buffer.h"

#include <cstdio>

int32_t CRTSPBuffer::AddData(const char* data, int32_t len) {
  if (Append(data, len) == 0) return 0;
  std::fputs("warning: drop rtsp data, due to length-exceed. \n", stdout);
  std::fflush(stdout);
  return -1;
}
