// A host's media data callback for tests: it records every delivery (the
// payload, the media type and the camera id) and then runs a hook of the
// test's, outside its own lock, on the delivering thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qovra/qovra.h"

namespace qovra_test {

struct HostMedia {
  std::mutex lock;
  std::vector<std::string> payloads;  // guarded by lock
  std::vector<int32_t> mediaTypes;    // guarded by lock
  std::string camera;                 // guarded by lock: the last delivery's
  // Runs after each delivery with the stream id; set before the stream opens.
  std::function<void(int32_t)> onData;

  size_t Count() {
    std::lock_guard<std::mutex> g(lock);
    return payloads.size();
  }
  std::vector<std::string> Payloads() {
    std::lock_guard<std::mutex> g(lock);
    return payloads;
  }
};

// The QOVRAMediaDataCallback; user is the HostMedia.
inline void QOVRA_CALL OnMedia(int32_t id, int32_t mediaType, const char* camera, int32_t, const uint8_t* data,
                               int32_t len, void* user) {
  auto* host = static_cast<HostMedia*>(user);
  {
    std::lock_guard<std::mutex> g(host->lock);
    host->payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    host->mediaTypes.push_back(mediaType);
    host->camera = camera != nullptr ? camera : "";
  }
  if (host->onData) host->onData(id);
}

}  // namespace qovra_test
