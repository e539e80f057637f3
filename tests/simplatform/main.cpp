// qovra-simplatform: the simulated management server in the foreground,
// with device, alarm, power-environment and picture servers (the picture
// server with its picture feed) and a media server beside it on ports of
// their own, which its server lists and stream URLs name.
//
//   qovra-simplatform [options] PORT [TREE.xml]
//
// Listens on 127.0.0.1:PORT (0 picks a free port) and serves the device
// tree of TREE.xml until SIGTERM or SIGINT, or until its standard input
// ends. Once listening it prints one line "listening 127.0.0.1 <port>",
// which scripts read the port from, then a line per server beside it and
// one saying what its video streams carry. Without TREE.xml (or --clip) it
// takes the bundled tree (and H.264 clip) installed beside it, else those
// of the build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "simplatform/sim_ads.h"
#include "simplatform/sim_cms.h"
#include "simplatform/sim_device_tree.h"
#include "simplatform/sim_dms.h"
#include "simplatform/sim_media_server.h"
#include "simplatform/sim_pcs.h"
#include "simplatform/sim_pes.h"
#include "simplatform/sim_stop_signal.h"

namespace {

constexpr const char* kTreeName = "tree.xml";
constexpr const char* kClipName = "clip.ts";

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: qovra-simplatform [--user NAME] [--password TEXT] [--user-id N]\n"
               "                         [--keep-alive SECONDS] [--clip FILE.ts | --no-clip]\n"
               "                         [--media-server HOST:PORT] [--no-stdin]\n"
               "                         PORT [TREE.xml]\n"
               "       qovra-simplatform --help\n");
}

void Help(const simplatform::SimCmsAccount& account) {
  Usage(stdout);
  std::printf(
      "\n"
      "A simulated platform on loopback (127.0.0.1), to try the Qovra library without a real one.\n"
      "\n"
      "  PORT          the management server's port; 0 picks a free one\n"
      "  TREE.xml      the device tree it serves (default: the bundled tree)\n"
      "  --clip FILE   the MPEG-TS file its media server streams (default: the bundled H.264\n"
      "                clip; without one it streams filler that is no video)\n"
      "  --no-clip     stream the numbered filler the tests use, not video\n"
      "  --media-server HOST:PORT\n"
      "                name this RTSP server in the stream URLs in place of its own media server\n"
      "  --user, --password, --user-id, --keep-alive\n"
      "                the account it accepts and the login answer's user id and keep-alive\n"
      "  --no-stdin    run until SIGTERM or SIGINT only, not until standard input ends\n"
      "\n"
      "Account: user \"%s\", password \"%s\" (user id %u, keep-alive %u s).\n"
      "\n"
      "Servers it starts, each on its own port of 127.0.0.1:\n"
      "  management server   PORT; log in here (QOVRA_Login)\n"
      "  device server       a free port, in the management server's server list\n"
      "  alarm server        a free port, in the server list\n"
      "  power-environment   a free port, named for the door controller of the tree\n"
      "  picture server      a free port, in the server list, with its picture feed\n"
      "  media server        a free port: RTSP, with RTP over UDP, TCP and interleaved;\n"
      "                      the stream URLs of the management server's answers name it\n"
      "Once listening it prints \"listening 127.0.0.1 <port>\", then each server's port.\n"
      "It stops on SIGTERM, SIGINT or the end of its standard input, printing what it was asked.\n",
      account.user.c_str(), account.password.c_str(), static_cast<unsigned>(account.user_id),
      static_cast<unsigned>(account.keep_alive));
}

bool Readable(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

// A bundled file: installed beside the program (<bin>/../share/qovra), else
// where the build left it.
std::string BundledFile(const char* argv0, const char* name, const std::string& built) {
  const std::string program = argv0;
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string installed = program.substr(0, slash + 1) + QOVRA_SIMPLATFORM_DATA_RELATIVE + "/" + name;
    if (Readable(installed)) return installed;
  }
  return built;
}

bool ReadNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  simplatform::SimCmsAccount account;
  bool watch_input = true;
  // --media-server HOST:PORT: the stream URLs name this RTSP server (an
  // external one, for measurements) in place of the media server beside it.
  std::string media_host;
  long media_port = 0;
  std::string clip;
  bool noClip = false;
  const char* positional[2] = {nullptr, nullptr};
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool has_value = i + 1 < argc;
    long number = 0;
    if (std::strcmp(arg, "--user") == 0 && has_value) {
      account.user = argv[++i];
    } else if (std::strcmp(arg, "--password") == 0 && has_value) {
      account.password = argv[++i];
    } else if (std::strcmp(arg, "--user-id") == 0 && has_value && ReadNumber(argv[i + 1], 0, 0xFFFFFFFFL, &number)) {
      account.user_id = static_cast<uint32_t>(number);
      ++i;
    } else if (std::strcmp(arg, "--keep-alive") == 0 && has_value &&
               ReadNumber(argv[i + 1], 0, 0xFFFFFFFFL, &number)) {
      account.keep_alive = static_cast<uint32_t>(number);
      ++i;
    } else if (std::strcmp(arg, "--media-server") == 0 && has_value && std::strrchr(argv[i + 1], ':') != nullptr &&
               ReadNumber(std::strrchr(argv[i + 1], ':') + 1, 1, 65535, &media_port)) {
      const std::string value = argv[++i];
      media_host = value.substr(0, value.rfind(':'));
    } else if (std::strcmp(arg, "--clip") == 0 && has_value) {
      clip = argv[++i];
    } else if (std::strcmp(arg, "--no-clip") == 0) {
      noClip = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      Help(account);
      return 0;
    } else if (std::strcmp(arg, "--no-stdin") == 0) {
      watch_input = false;
    } else if (arg[0] != '-' && positionals < 2) {
      positional[positionals++] = arg;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  long port = 0;
  if (positionals < 1 || !ReadNumber(positional[0], 0, 65535, &port)) {
    Usage(stderr);
    return 2;
  }
  const std::string treePath = positionals == 2
                                   ? std::string(positional[1])
                                   : BundledFile(argv[0], kTreeName, std::string(QOVRA_SIMPLATFORM_FIXTURES) + "/" +
                                                                         kTreeName);
  // A clip asked for by name must be there; the bundled one may be missing.
  const bool clipAsked = !clip.empty();
  if (!clipAsked && !noClip) clip = BundledFile(argv[0], kClipName, QOVRA_SIMPLATFORM_CLIP);

  simplatform::SimCms cms;
  cms.SetAccount(account);
  if (cms.LoadTreeFile(treePath.c_str()) != 0) {
    std::fprintf(stderr, "qovra-simplatform: cannot read the tree document %s\n", treePath.c_str());
    return 1;
  }
  // The device, alarm, power-environment and picture servers beside it,
  // each on a port of its own and listed by the management server, and the
  // media server its stream URLs name.
  simplatform::SimDms dms;
  simplatform::SimAds ads;
  simplatform::SimPes pes;
  simplatform::SimPcs pcs;
  simplatform::SimMediaServer media;
  const bool clipLoaded = !noClip && media.LoadClipFile(clip);
  if (clipAsked && !clipLoaded) {
    std::fprintf(stderr, "qovra-simplatform: %s is not an MPEG transport stream that can be read\n", clip.c_str());
    return 1;
  }
  if (dms.Start() != 0 || ads.Start() != 0 || pes.Start() != 0 || pcs.StartAll() != 0 ||
      media.Start() != 0) {
    std::fprintf(stderr, "qovra-simplatform: cannot start the servers beside the management server\n");
    return 1;
  }
  const std::string host = simplatform::SimServer::kHost;
  const std::string dmsAddr = host + ":" + std::to_string(dms.Port());
  cms.SetServerList(4, {{"DMS1", dmsAddr}});
  cms.SetServerList(16, {{"ADS1", host + ":" + std::to_string(ads.Port())}});
  cms.SetServerList(12, {{"PCS1", host + ":" + std::to_string(pcs.Port())}});
  // The device server serves every device of the tree but the door
  // controller, which the power-environment server serves.
  simplatform::SimDeviceTree tree;
  if (tree.LoadFile(treePath.c_str()) == 0) {
    for (const std::string& device : tree.DeviceIds()) cms.SetDeviceServer(device, "DMS1", dmsAddr);
  }
  cms.SetPesServer("PES1", host + ":" + std::to_string(pes.Port()), {"1004"});
  // The stream URLs of the management server's media answers point here.
  if (media_host.empty()) {
    cms.SetMediaServer(host, static_cast<uint16_t>(media.Port()));
  } else {
    cms.SetMediaServer(media_host, static_cast<uint16_t>(media_port));
  }
  const int rc = cms.Start(static_cast<int32_t>(port));
  if (rc != 0) {
    std::fprintf(stderr, "qovra-simplatform: cannot listen on 127.0.0.1:%ld (error %d)\n", port, rc);
    return 1;
  }
  std::printf("listening %s %d\n", simplatform::SimServer::kHost, static_cast<int>(cms.Port()));
  std::printf("device server %s %d\nalarm server %s %d\npower-environment server %s %d\nmedia server %s %d\n",
              host.c_str(), static_cast<int>(dms.Port()), host.c_str(), static_cast<int>(ads.Port()), host.c_str(),
              static_cast<int>(pes.Port()), host.c_str(), static_cast<int>(media.Port()));
  std::printf("picture server %s %d\n", host.c_str(), static_cast<int>(pcs.Port()));
  // What the video streams carry, so that a viewer knows what to expect.
  if (clipLoaded) {
    std::printf("video clip %s\n", clip.c_str());
  } else {
    std::printf("video filler (no clip: the payloads are numbered filler, not video)\n");
  }
  std::fflush(stdout);

  const simplatform::SimStopReason reason = simplatform::WaitForStopRequest(watch_input);
  cms.Stop();
  dms.Stop();
  ads.Stop();
  pes.Stop();
  pcs.Stop();
  media.Stop();
  // What arrived, by operation, in the order first seen.
  std::vector<std::pair<std::string, int>> seen;
  for (const simplatform::SimRequestRecord& r : cms.Requests()) {
    if (r.answer) continue;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == r.name; });
    if (it == seen.end()) {
      seen.emplace_back(r.name, 1);
    } else {
      ++it->second;
    }
  }
  std::string summary;
  for (const auto& entry : seen) summary += " " + entry.first + " x" + std::to_string(entry.second);
  // And what the media server was asked, by RTSP method.
  std::vector<std::pair<std::string, int>> methods;
  for (const simplatform::SimRtspRecord& r : media.RtspRequests()) {
    auto it = std::find_if(methods.begin(), methods.end(), [&](const auto& e) { return e.first == r.method; });
    if (it == methods.end()) {
      methods.emplace_back(r.method, 1);
    } else {
      ++it->second;
    }
  }
  if (!methods.empty()) summary += "; rtsp:";
  for (const auto& entry : methods) summary += " " + entry.first + " x" + std::to_string(entry.second);
  std::printf("stopped (%s): %d login(s), %d heartbeat(s); requests:%s\n",
              reason == simplatform::SimStopReason::kSignal ? "signal" : "input closed",
              static_cast<int>(cms.Logins().size()), static_cast<int>(cms.Heartbeats().size()),
              summary.empty() ? " none" : summary.c_str());
  return 0;
}
