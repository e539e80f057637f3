/*
 * qovra-demo: a console host of the Qovra client library.
 *
 *   qovra-demo HOST PORT [USER [PASSWORD]]
 *
 * Logs in to the management server at HOST:PORT, loads the organisation and
 * device tree, prints every department with its devices and their encoder
 * channels starting from the root department the tree names, then a count of
 * what it printed; opens live video of the first channel for a few seconds
 * and prints how many packets and bytes arrived and what the first payload
 * holds; logs out and exits. Every call's result is checked; a
 * failure is printed with what the result means and the demo exits with 1.
 * Output is line-buffered and stdout is flushed before anything goes to
 * stderr, so piped output keeps its order.
 *
 * Uses nothing but the public header.
 */
/* nanosleep under -std=c99. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "qovra/qovra.h"

#define DEMO_TIMEOUT_MS 15000
#define DEMO_MAX_DEPTH 32
#define DEMO_LIVE_SECONDS 2
/* A transport-stream packet starts with this byte. */
#define DEMO_TS_SYNC 0x47

/* What the walk printed, for the closing summary. */
typedef struct DemoCounts {
  int departments;
  int devices;
  int channels;
} DemoCounts;

static DemoCounts g_printed;
/* The first channel printed: the one whose live video the demo opens. */
static char g_first_channel[sizeof(((QOVRAChannelInfo*)0)->id)];

/* What the live stream's data callback saw. It runs on the stream's
 * receive thread; main reads it only once the stream is closed, after
 * which no callback of the stream starts. */
typedef struct DemoLive {
  long packets;
  long bytes;
  int32_t first_length;
  int first_is_ts;
} DemoLive;

/* What a result of the exported functions means. */
static const char* ResultText(int32_t result) {
  switch (result) {
    case QOVRA_OK: return "success";
    case QOVRA_ERR_CREATE_TYPE: return "create type is not 1";
    case QOVRA_ERR_NO_MEMORY: return "the instance could not be allocated";
    case QOVRA_ERR_INIT: return "the library could not be initialised";
    case QOVRA_ERR_NO_QUEUE: return "the instance has no delivery queue";
    case QOVRA_ERR_NO_HANDLE: return "unknown handle";
    case QOVRA_ERR_PARAM: return "a required argument is missing";
    case QOVRA_ERR_TIMEOUT: return "no answer within the time-out";
    case QOVRA_ERR_SEND: return "the request could not be sent, or was refused";
    case QOVRA_ERR_LENGTH: return "the buffer length differs from the document's";
    case QOVRA_ERR_NOT_FOUND: return "nothing stored for that key";
    case QOVRA_ERR_EMPTY: return "nothing stored";
    case QOVRA_ERR_NO_USER_ID: return "no user id yet (not logged in)";
    case QOVRA_ERR_NO_GROUP: return "no device tree loaded, or unknown department or device";
    case QOVRA_ERR_COUNT: return "the counts changed while reading the tree";
    /* Reply codes of the server connection. */
    case 3: return "the request could not be sent to the server";
    case 4: return "the management server could not be reached, or closed the connection";
    case 5: return "already logged in";
    case 6: return "not logged in";
    case 7: return "the server's device tree could not be read";
    case 49: return "the request carried no body";
    case 50: return "no module of the library handles this request yet";
    default: break;
  }
  if (result > 1000000 && result < 1001000) return "the management server answered with an error status";
  return "unexpected result";
}

/* Prints a failure; returns 1 when the call failed. */
static int Failed(const char* call, int32_t result) {
  if (result == QOVRA_OK) return 0;
  fflush(stdout);
  if (result > 1000000 && result < 1001000) {
    fprintf(stderr, "qovra-demo: %s failed: %d (%s, HTTP status %d)\n", call, (int)result, ResultText(result),
            (int)(result - 1000000));
  } else {
    fprintf(stderr, "qovra-demo: %s failed: %d (%s)\n", call, (int)result, ResultText(result));
  }
  return 1;
}

static void QOVRA_CALL OnStatus(int32_t handle, int32_t status, void* user) {
  (void)user;
  switch (status) {
    case QOVRA_STATUS_LOGIN:
      printf("[status] handle %d: logged in again\n", (int)handle);
      break;
    case QOVRA_STATUS_CMS_CLOSED:
      printf("[status] handle %d: the management server closed the connection\n", (int)handle);
      break;
    default:
      printf("[status] handle %d: status %d\n", (int)handle, (int)status);
      break;
  }
  fflush(stdout);
}

static void Indent(int depth) {
  int i;
  for (i = 0; i < depth; ++i) fputs("  ", stdout);
}

static int PrintChannels(int32_t handle, const QOVRADeviceInfo* device, int depth) {
  QOVRAChannelsInfo info;
  QOVRAChannelInfo* channels;
  int32_t result;
  int i;
  if (device->channel_count <= 0) return 0;
  channels = (QOVRAChannelInfo*)calloc((size_t)device->channel_count, sizeof(QOVRAChannelInfo));
  if (channels == NULL) {
    fflush(stdout);
    fprintf(stderr, "qovra-demo: out of memory\n");
    return 1;
  }
  memset(&info, 0, sizeof(info));
  memcpy(info.device_id, device->id, sizeof(info.device_id));
  info.count = device->channel_count;
  info.channels = channels;
  result = QOVRA_GetChannelInfo(handle, &info);
  if (Failed("QOVRA_GetChannelInfo", result)) {
    free(channels);
    return 1;
  }
  for (i = 0; i < info.count; ++i) {
    Indent(depth);
    printf("channel %s \"%s\"\n", channels[i].id, channels[i].name);
    if (g_printed.channels == 0) memcpy(g_first_channel, channels[i].id, sizeof(g_first_channel));
    ++g_printed.channels;
  }
  free(channels);
  return 0;
}

/* Prints a department's devices and sub-departments, depth first. */
static int PrintDepartment(int32_t handle, const char* coding, const char* name, int depth) {
  QOVRAGroupCount count;
  QOVRAGroupInfo info;
  QOVRADepInfo* deps = NULL;
  QOVRADeviceInfo* devices = NULL;
  int32_t result;
  int failed = 0;
  int i;

  Indent(depth);
  printf("department %s \"%s\"\n", coding, name);
  ++g_printed.departments;
  if (depth >= DEMO_MAX_DEPTH) return 0;

  memset(&count, 0, sizeof(count));
  strncpy(count.coding, coding, sizeof(count.coding) - 1);
  result = QOVRA_GetDGroupCount(handle, &count);
  if (Failed("QOVRA_GetDGroupCount", result)) return 1;
  if (count.sub_dep_count == 0 && count.device_count == 0) return 0;

  if (count.sub_dep_count > 0) deps = (QOVRADepInfo*)calloc((size_t)count.sub_dep_count, sizeof(QOVRADepInfo));
  if (count.device_count > 0) {
    devices = (QOVRADeviceInfo*)calloc((size_t)count.device_count, sizeof(QOVRADeviceInfo));
  }
  if ((count.sub_dep_count > 0 && deps == NULL) || (count.device_count > 0 && devices == NULL)) {
    fflush(stdout);
    fprintf(stderr, "qovra-demo: out of memory\n");
    free(deps);
    free(devices);
    return 1;
  }
  memset(&info, 0, sizeof(info));
  memcpy(info.coding, count.coding, sizeof(info.coding));
  info.sub_dep_count = count.sub_dep_count;
  info.deps = deps;
  info.device_count = count.device_count;
  info.devices = devices;
  result = QOVRA_GetDGroupInfo(handle, &info);
  if (Failed("QOVRA_GetDGroupInfo", result)) {
    free(deps);
    free(devices);
    return 1;
  }
  for (i = 0; i < info.device_count && !failed; ++i) {
    Indent(depth + 1);
    printf("device %s \"%s\" at %s:%d, %d encoder channel(s)\n", devices[i].id, devices[i].name,
           devices[i].ip, (int)devices[i].port, (int)devices[i].channel_count);
    ++g_printed.devices;
    failed = PrintChannels(handle, &devices[i], depth + 2);
  }
  for (i = 0; i < info.sub_dep_count && !failed; ++i) {
    failed = PrintDepartment(handle, deps[i].coding, deps[i].name, depth + 1);
  }
  free(deps);
  free(devices);
  return failed;
}

/* The value of attribute name in the element that starts at element (a
 * bounded copy into out); 0 when the element has none. */
static int AttributeOf(const char* element, const char* name, char* out, size_t size) {
  const char* end = strchr(element, '>');
  size_t name_length = strlen(name);
  const char* p = element;
  while ((p = strstr(p, name)) != NULL && (end == NULL || p < end)) {
    if (p[-1] == ' ' && p[name_length] == '=' && p[name_length + 1] == '"') {
      const char* value = p + name_length + 2;
      const char* close = strchr(value, '"');
      size_t n;
      if (close == NULL) return 0;
      n = (size_t)(close - value);
      if (n >= size) n = size - 1;
      memcpy(out, value, n);
      out[n] = '\0';
      return 1;
    }
    p += name_length;
  }
  return 0;
}

/* Reads the tree back as one document (of the length the load reported)
 * and takes the root department from it: the first "Department" element. */
static int FindRoot(int32_t handle, int32_t length, char* coding, size_t coding_size, char* name,
                    size_t name_size) {
  char* text;
  const char* root;
  int32_t result;
  if (length <= 0) {
    fflush(stdout);
    fprintf(stderr, "qovra-demo: the device tree is empty\n");
    return 1;
  }
  text = (char*)calloc((size_t)length + 1, 1);
  if (text == NULL) {
    fflush(stdout);
    fprintf(stderr, "qovra-demo: out of memory\n");
    return 1;
  }
  result = QOVRA_GetDGroupStr(handle, text, length, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_GetDGroupStr", result)) {
    free(text);
    return 1;
  }
  root = strstr(text, "<Department ");
  if (root == NULL || !AttributeOf(root, "coding", coding, coding_size)) {
    free(text);
    fflush(stdout);
    fprintf(stderr, "qovra-demo: the tree document names no department\n");
    return 1;
  }
  if (!AttributeOf(root, "name", name, name_size)) name[0] = '\0';
  printf("tree document read back: %d bytes, root department %s\n", (int)length, coding);
  free(text);
  return 0;
}

static void QOVRA_CALL OnLiveData(int32_t session_id, int32_t media_type, const char* camera_id,
                                  int32_t stream_type, const uint8_t* data, int32_t length, void* user) {
  DemoLive* live = (DemoLive*)user;
  (void)session_id;
  (void)media_type;
  (void)camera_id;
  (void)stream_type;
  if (live->packets == 0) {
    live->first_length = length;
    live->first_is_ts = length > 0 && data[0] == DEMO_TS_SYNC;
  }
  ++live->packets;
  live->bytes += length;
}

static void SleepSeconds(int seconds) {
#ifdef _WIN32
  Sleep((DWORD)seconds * 1000);
#else
  struct timespec left;
  left.tv_sec = seconds;
  left.tv_nsec = 0;
  while (nanosleep(&left, &left) != 0) {
  }
#endif
}

/* Opens live video of the first channel, lets it run, closes it and
 * prints what arrived. */
static int ShowLiveVideo(int32_t handle) {
  QOVRARealStreamInfo info;
  DemoLive live;
  int32_t stream = 0;
  int32_t result;
  if (g_first_channel[0] == '\0') {
    printf("no channel to open live video of\n");
    return 0;
  }
  memset(&info, 0, sizeof(info));
  memset(&live, 0, sizeof(live));
  memcpy(info.camera_id, g_first_channel, sizeof(info.camera_id));
  info.stream_type = 1;
  info.media_type = 1;
  info.transport = 1;
  result = QOVRA_GetRealStream(handle, &stream, &info, OnLiveData, &live, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_GetRealStream", result)) return 1;
  printf("live video of channel %s opened (stream %d), receiving for %d seconds\n", g_first_channel, (int)stream,
         DEMO_LIVE_SECONDS);
  SleepSeconds(DEMO_LIVE_SECONDS);
  result = QOVRA_CloseRealStreamBySeq(handle, stream, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_CloseRealStreamBySeq", result)) return 1;
  printf("live video closed: %ld packet(s), %ld byte(s)", live.packets, live.bytes);
  if (live.packets > 0) {
    printf(", first payload %d bytes of %s", (int)live.first_length,
           live.first_is_ts ? "MPEG transport stream" : "another payload type");
  }
  printf("\n");
  return 0;
}

static void Usage(void) { fprintf(stderr, "usage: qovra-demo HOST PORT [USER [PASSWORD]]\n"); }

int main(int argc, char** argv) {
  QOVRALoginInfo login;
  int32_t handle = 0;
  int32_t result;
  int32_t user_id = 0;
  int32_t length = 0;
  char* end = NULL;
  long port;
  int failed = 0;
  char root_coding[sizeof(((QOVRAGroupCount*)0)->coding)];
  char root_name[sizeof(((QOVRADepInfo*)0)->name)];

  /* Lines reach a pipe as they are printed, in order with the callbacks'. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc < 3 || argc > 5) {
    Usage();
    return 2;
  }
  port = strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || port <= 0 || port > 65535 || strlen(argv[1]) >= sizeof(login.ip)) {
    Usage();
    return 2;
  }
  memset(&login, 0, sizeof(login));
  strncpy(login.ip, argv[1], sizeof(login.ip) - 1);
  login.port = (int32_t)port;
  strncpy(login.user, argc > 3 ? argv[3] : "demo", sizeof(login.user) - 1);
  strncpy(login.password, argc > 4 ? argv[4] : "demo", sizeof(login.password) - 1);

  result = QOVRA_Create(1, &handle);
  if (Failed("QOVRA_Create", result)) return 1;
  result = QOVRA_SetQOVRAStatusCallback(handle, OnStatus, NULL);
  if (Failed("QOVRA_SetQOVRAStatusCallback", result)) {
    QOVRA_Destroy(handle);
    return 1;
  }

  printf("logging in to %s:%d as %s\n", login.ip, (int)login.port, login.user);
  result = QOVRA_Login(handle, &login, DEMO_TIMEOUT_MS);
  memset(login.password, 0, sizeof(login.password));
  if (Failed("QOVRA_Login", result)) {
    QOVRA_Destroy(handle);
    return 1;
  }
  result = QOVRA_GetUserID(handle, &user_id);
  if (!Failed("QOVRA_GetUserID", result)) printf("logged in, user id %d\n", (int)user_id);
  else failed = 1;

  if (!failed) {
    result = QOVRA_LoadDGroupInfo(handle, &length, DEMO_TIMEOUT_MS);
    failed = Failed("QOVRA_LoadDGroupInfo", result);
  }
  if (!failed) {
    printf("device tree loaded (%d bytes of document)\n", (int)length);
    failed = FindRoot(handle, length, root_coding, sizeof(root_coding), root_name, sizeof(root_name));
  }
  if (!failed) failed = PrintDepartment(handle, root_coding, root_name, 0);
  if (!failed) {
    printf("printed %d department(s), %d device(s), %d encoder channel(s)\n", g_printed.departments,
           g_printed.devices, g_printed.channels);
    failed = ShowLiveVideo(handle);
  }

  result = QOVRA_Logout(handle, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_Logout", result)) failed = 1;
  else printf("logged out\n");

  result = QOVRA_Destroy(handle);
  if (Failed("QOVRA_Destroy", result)) failed = 1;
  return failed ? 1 : 0;
}
