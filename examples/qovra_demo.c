/*
 * qovra-demo: a console host of the Qovra client library.
 *
 *   qovra-demo [--save FILE] HOST PORT [USER [PASSWORD]]
 *
 * Logs in to the management server at HOST:PORT, loads the organisation and
 * device tree, prints every department with its devices and their encoder
 * channels starting from the root department the tree names, then a count of
 * what it printed; opens live video of the first channel for a few seconds
 * and prints how many packets and bytes arrived and what the stream holds,
 * as its first packets' MPEG-TS program tables say; logs out and exits.
 * With --save the live payloads are written to FILE as they come (an
 * MPEG-TS stream carries its own framing: `ffprobe FILE` reads it). Every
 * call's result is checked; a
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
/* A transport-stream packet: 188 bytes starting with the sync byte. */
#define DEMO_TS_SYNC 0x47
#define DEMO_TS_PACKET 188
/* The program tables come first and are repeated often: this much of the
 * stream's start is kept to read them from. */
#define DEMO_HEAD_BYTES (64 * 1024)
#define DEMO_PAT_PID 0x0000
#define DEMO_PAT_TABLE 0x00
#define DEMO_PMT_TABLE 0x02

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
  /* The stream's first bytes, while every payload was whole TS packets. */
  uint8_t head[DEMO_HEAD_BYTES];
  size_t head_length;
  int head_closed;
  FILE* save;
  int save_failed;
} DemoLive;

static DemoLive g_live;

/* What a result of the exported functions means: every code of the
 * header's result table. */
static const char* ResultText(int32_t result) {
  switch (result) {
    case QOVRA_OK: return "success";
    /* The instance. */
    case QOVRA_ERR_CREATE_TYPE: return "create type is not 1";
    case QOVRA_ERR_NO_MEMORY: return "out of memory";
    case QOVRA_ERR_INIT: return "the library could not be initialised";
    case QOVRA_ERR_NO_QUEUE: return "the instance has no delivery queue, PTZ or alarm interface";
    case QOVRA_ERR_NO_HANDLE: return "unknown handle";
    /* Arguments and local state. */
    case QOVRA_ERR_PARAM: return "a required argument is missing or out of range";
    case QOVRA_ERR_LENGTH: return "the buffer length differs from the document's";
    case QOVRA_ERR_NOT_FOUND: return "nothing stored for that key";
    case QOVRA_ERR_EMPTY: return "nothing stored";
    case QOVRA_ERR_SCHEME: return "the alarm scheme document could not be built";
    case QOVRA_ERR_NO_USER_ID: return "no user id yet (not logged in)";
    case QOVRA_ERR_NO_GROUP: return "unknown department or device, or no device tree";
    case QOVRA_ERR_COUNT: return "the counts differ from the device tree's";
    case QOVRA_ERR_PRESET_NUMBER: return "preset number outside 1..80";
    /* Waiting. */
    case QOVRA_ERR_TIMEOUT: return "no answer within the time-out";
    case QOVRA_ERR_SEND:
      return "not sent (not logged in, already logged in, or called from a callback), "
             "refused, or the instance was destroyed meanwhile";
    /* Reply codes of the library's modules. */
    case QOVRA_REPLY_NOT_ENCODABLE: return "the request could not be encoded";
    case QOVRA_REPLY_NOT_SENT: return "the request could not be sent to the server";
    case QOVRA_REPLY_CMS_CONNECT: return "the management server could not be reached, or closed the connection";
    case QOVRA_REPLY_ALREADY_LOGGED_IN: return "already logged in";
    case QOVRA_REPLY_NOT_LOGGED_IN: return "not logged in";
    case QOVRA_REPLY_TREE_NOT_MERGED: return "the server's device tree could not be read";
    case QOVRA_REPLY_NO_RIGHT: return "the channel lacks the right the request needs";
    case QOVRA_REPLY_CHANNEL_UNKNOWN: return "the channel is not in the device tree";
    case QOVRA_REPLY_DEVICE_OFFLINE: return "the channel's device is not online";
    case QOVRA_REPLY_RTSP_UNREACHABLE: return "the media server could not be reached";
    case QOVRA_REPLY_NO_RTP_PORT: return "no local RTP port could be opened";
    case QOVRA_REPLY_RTP_START: return "RTP reception could not be started (or an unknown transport)";
    case QOVRA_REPLY_NO_SERVER_PORT: return "the media server's SETUP answer named no usable port";
    case QOVRA_REPLY_NO_MEDIA_SESSION:
    case QOVRA_REPLY_SESSION_NOT_FOUND: return "the media session was not found";
    case QOVRA_REPLY_TALK_MISMATCH: return "the talk format differs from the one asked for";
    case QOVRA_REPLY_NO_DMS_SESSION: return "no device server serves the camera's device";
    case QOVRA_REPLY_NO_ADS_SESSION: return "no alarm server session";
    case QOVRA_REPLY_ADS_NOT_LOGGED_IN: return "not logged in at the alarm server";
    case QOVRA_REPLY_ALARM_TYPE_MISMATCH: return "the alarm type does not fit the channel";
    case QOVRA_REPLY_CONFIG_TYPE: return "configuration type not served";
    case QOVRA_REPLY_NO_FTP_SERVER: return "no FTP server of that kind, or a bad FTP operation";
    case QOVRA_REPLY_FTP_FILE_OPEN: return "the local file cannot be opened";
    case QOVRA_REPLY_FTP_FILE_SIZE: return "the local file's size cannot be read";
    case QOVRA_REPLY_FTP_SETUP: return "the FTP transfer could not be set up";
    case QOVRA_REPLY_FTP_TRANSFER: return "the FTP transfer failed";
    case QOVRA_REPLY_PES_STATUS: return "the power-environment server refused";
    case QOVRA_REPLY_NO_PES_SESSION: return "no power-environment server session";
    case QOVRA_REPLY_PES_AHOST_ENCODE: return "the alarm-host request could not be encoded";
    case QOVRA_REPLY_PES_DOOR_ENCODE: return "the door request could not be encoded";
    case QOVRA_REPLY_EMPTY_CHANNEL_ID: return "empty channel id";
    case QOVRA_REPLY_NO_BODY: return "the request carried no body";
    case QOVRA_REPLY_NOT_HANDLED: return "not offered by this library";
    case QOVRA_REPLY_BAD_BODY: return "the server's answer could not be read";
    case QOVRA_REPLY_EMPTY_BODY: return "the server's answer was empty";
    case QOVRA_REPLY_NO_PES_MODULE: return "no power-environment client serves the device";
    case QOVRA_REPLY_NO_ALARM_DATA: return "the alarm's data could not be allocated";
    case QOVRA_REPLY_PCS_NOT_LOGGED_IN: return "not logged in at the picture server";
    case QOVRA_REPLY_NO_RTSP_MODULE: return "the stream's RTSP client is gone";
    case QOVRA_REPLY_RTSP_OP_UNKNOWN: return "unknown RTSP operation";
    case QOVRA_REPLY_AREA_FAILED: return "the area operation failed";
    case QOVRA_REPLY_SERVER_NOT_FOUND: return "no server of the status answer matches the request";
    case QOVRA_REPLY_RTSP_SESSION_TOO_LONG: return "the media server's session id is too long";
    case QOVRA_REPLY_ADS_QUERY_FAILED: return "the alarm server's query failed";
    default: break;
  }
  if (result >= QOVRA_REPLY_CMS_STATUS && result < QOVRA_REPLY_CMS_STATUS + 1000) {
    return "the management server answered with an error status";
  }
  if (result >= QOVRA_REPLY_DMS_STATUS && result < QOVRA_REPLY_DMS_STATUS + 1000) {
    return "the device server answered with an error status";
  }
  if (result >= QOVRA_REPLY_RTSP_STATUS && result < QOVRA_REPLY_RTSP_STATUS + 1000) {
    return "the media server answered with an error status";
  }
  if (result >= QOVRA_REPLY_PCS_STATUS && result < QOVRA_REPLY_PCS_STATUS + 1000) {
    return "the picture server answered with an error status";
  }
  return "unexpected result";
}

/* Prints a failure; returns 1 when the call failed. */
static int Failed(const char* call, int32_t result) {
  if (result == QOVRA_OK) return 0;
  fflush(stdout);
  if (result >= QOVRA_REPLY_CMS_STATUS && result < QOVRA_REPLY_PCS_STATUS + 1000) {
    fprintf(stderr, "qovra-demo: %s failed: %d (%s, status %d)\n", call, (int)result, ResultText(result),
            (int)(result % 1000));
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
  size_t n = length > 0 ? (size_t)length : 0;
  (void)session_id;
  (void)media_type;
  (void)camera_id;
  (void)stream_type;
  if (live->packets == 0) live->first_length = length;
  ++live->packets;
  live->bytes += length;
  if (live->save != NULL && n > 0 && fwrite(data, 1, n, live->save) != n) live->save_failed = 1;
  /* The tables are read from whole packets only: a payload that is not
   * whole TS packets ends what is kept. */
  if (live->head_closed) return;
  if (n % DEMO_TS_PACKET != 0 || (n > 0 && data[0] != DEMO_TS_SYNC)) {
    live->head_closed = 1;
    return;
  }
  if (n > sizeof(live->head) - live->head_length) n = sizeof(live->head) - live->head_length;
  n -= n % DEMO_TS_PACKET;
  memcpy(live->head + live->head_length, data, n);
  live->head_length += n;
  if (live->head_length + DEMO_TS_PACKET > sizeof(live->head)) live->head_closed = 1;
}

/* The payload of the first packet of pid that starts a section, from the
 * section's first byte; NULL when none of the kept packets has one. */
static const uint8_t* FirstSection(const uint8_t* ts, size_t length, int pid, size_t* section_length) {
  size_t at;
  for (at = 0; at + DEMO_TS_PACKET <= length; at += DEMO_TS_PACKET) {
    const uint8_t* p = ts + at;
    const int packet_pid = ((p[1] & 0x1f) << 8) | p[2];
    const int unit_start = (p[1] & 0x40) != 0;
    const int adaptation = (p[3] >> 4) & 0x3;
    size_t offset = 4;
    if (p[0] != DEMO_TS_SYNC) return NULL;
    if (packet_pid != pid || !unit_start || (adaptation & 0x1) == 0) continue;
    if (adaptation == 0x3) offset += 1 + (size_t)p[4];
    if (offset >= DEMO_TS_PACKET) continue;
    offset += 1 + (size_t)p[offset]; /* the pointer field */
    if (offset + 3 > DEMO_TS_PACKET) continue;
    *section_length = DEMO_TS_PACKET - offset;
    return p + offset;
  }
  return NULL;
}

/* The end of a section's loops (before its CRC), bounded by what is held. */
static size_t SectionEnd(const uint8_t* section, size_t held) {
  size_t end = 3 + (size_t)(((section[1] & 0x0f) << 8) | section[2]);
  if (end > held) end = held;
  return end >= 4 ? end - 4 : 0;
}

static const char* StreamTypeName(int type) {
  switch (type) {
    case 0x01: return "MPEG-1 video";
    case 0x02: return "MPEG-2 video";
    case 0x03: return "MPEG-1 audio";
    case 0x04: return "MPEG-2 audio";
    case 0x0f: return "AAC audio";
    case 0x10: return "MPEG-4 video";
    case 0x1b: return "H.264 video";
    case 0x24: return "H.265 video";
    default: return NULL;
  }
}

/* Says what the stream holds, from what was read of it only: the program
 * association table names the first program's map, whose entries name the
 * elementary streams. */
static void DescribeStream(const DemoLive* live) {
  const uint8_t* pat;
  const uint8_t* pmt;
  size_t pat_length = 0;
  size_t pmt_length = 0;
  size_t at;
  size_t end;
  int pmt_pid = -1;
  int streams = 0;
  if (live->packets == 0) return;
  if (live->head_length == 0) {
    printf("stream: not an MPEG transport stream (its first payload is not whole 188-byte TS packets)\n");
    return;
  }
  pat = FirstSection(live->head, live->head_length, DEMO_PAT_PID, &pat_length);
  if (pat == NULL || pat[0] != DEMO_PAT_TABLE || pat_length < 12) {
    printf("stream: TS packets with no program association table in the first %lu bytes (not video the demo can name)\n",
           (unsigned long)live->head_length);
    return;
  }
  end = SectionEnd(pat, pat_length);
  for (at = 8; at + 4 <= end; at += 4) {
    const int program = (pat[at] << 8) | pat[at + 1];
    if (program != 0) {
      pmt_pid = ((pat[at + 2] & 0x1f) << 8) | pat[at + 3];
      break;
    }
  }
  pmt = pmt_pid < 0 ? NULL : FirstSection(live->head, live->head_length, pmt_pid, &pmt_length);
  if (pmt == NULL || pmt[0] != DEMO_PMT_TABLE || pmt_length < 16) {
    printf("stream: MPEG-TS with a program association table but no program map in the first %lu bytes\n",
           (unsigned long)live->head_length);
    return;
  }
  printf("stream: MPEG-TS");
  end = SectionEnd(pmt, pmt_length);
  for (at = 12 + (size_t)(((pmt[10] & 0x0f) << 8) | pmt[11]); at + 5 <= end;
       at += 5 + (size_t)(((pmt[at + 3] & 0x0f) << 8) | pmt[at + 4])) {
    const char* name = StreamTypeName(pmt[at]);
    const int pid = ((pmt[at + 1] & 0x1f) << 8) | pmt[at + 2];
    if (name != NULL) {
      printf(", %s (PID 0x%x)", name, pid);
    } else {
      printf(", stream type 0x%02x (PID 0x%x)", pmt[at], pid);
    }
    ++streams;
  }
  printf(streams == 0 ? ", a program map naming no stream\n" : "\n");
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
static int ShowLiveVideo(int32_t handle, const char* save_path) {
  QOVRARealStreamInfo info;
  DemoLive* live = &g_live;
  int32_t stream = 0;
  int32_t result;
  if (g_first_channel[0] == '\0') {
    printf("no channel to open live video of\n");
    return 0;
  }
  memset(&info, 0, sizeof(info));
  memset(live, 0, sizeof(*live));
  if (save_path != NULL) {
    live->save = fopen(save_path, "wb");
    if (live->save == NULL) {
      fflush(stdout);
      fprintf(stderr, "qovra-demo: cannot write %s\n", save_path);
      return 1;
    }
  }
  memcpy(info.camera_id, g_first_channel, sizeof(info.camera_id));
  /* The platform's own codes, sent as they are. */
  info.stream_type = 1;
  info.media_type = 1;
  info.transport = QOVRA_TRANSPORT_TCP;
  result = QOVRA_GetRealStream(handle, &stream, &info, OnLiveData, live, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_GetRealStream", result)) {
    if (live->save != NULL) fclose(live->save);
    return 1;
  }
  printf("live video of channel %s opened (stream %d), receiving for %d seconds\n", g_first_channel, (int)stream,
         DEMO_LIVE_SECONDS);
  SleepSeconds(DEMO_LIVE_SECONDS);
  result = QOVRA_CloseRealStreamBySeq(handle, stream, DEMO_TIMEOUT_MS);
  /* No callback of the stream runs once it is closed; a failed close may
   * leave one running, so the file stays open then. */
  if (Failed("QOVRA_CloseRealStreamBySeq", result)) return 1;
  printf("live video closed: %ld packet(s), %ld byte(s)", live->packets, live->bytes);
  if (live->packets > 0) printf(", first payload %d bytes", (int)live->first_length);
  printf("\n");
  DescribeStream(live);
  if (live->save != NULL) {
    if (fclose(live->save) != 0) live->save_failed = 1;
    live->save = NULL;
    if (live->save_failed) {
      fflush(stdout);
      fprintf(stderr, "qovra-demo: writing %s failed\n", save_path);
      return 1;
    }
    printf("saved %ld byte(s) of live payloads to %s\n", live->bytes, save_path);
  }
  return 0;
}

static void Usage(void) { fprintf(stderr, "usage: qovra-demo [--save FILE] HOST PORT [USER [PASSWORD]]\n"); }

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
  const char* save_path = NULL;

  /* Lines reach a pipe as they are printed, in order with the callbacks'. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc >= 3 && strcmp(argv[1], "--save") == 0) {
    save_path = argv[2];
    argc -= 2;
    argv += 2;
  }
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
    failed = ShowLiveVideo(handle, save_path);
  }

  result = QOVRA_Logout(handle, DEMO_TIMEOUT_MS);
  if (Failed("QOVRA_Logout", result)) failed = 1;
  else printf("logged out\n");

  result = QOVRA_Destroy(handle);
  if (Failed("QOVRA_Destroy", result)) failed = 1;
  return failed ? 1 : 0;
}
