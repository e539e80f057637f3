// The management-server road through the exported functions against the
// simulated management server on loopback: a whole-tree load (organisation
// answer, device-tree parts of 500 ids, merge) for trees of several sizes,
// and a login followed by a logout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qovra/qovra.h"
#include "simplatform/sim_cms.h"

namespace {

constexpr int32_t kTimeoutMs = 30000;

// A tree of one department with n devices of two encoder channels each.
std::string TreeOf(int32_t n) {
  std::string org = "<Organization><Department coding=\"001\" name=\"root\">";
  std::string devices = "<Devices>";
  char id[16];
  for (int32_t i = 0; i < n; ++i) {
    // Starting at 100000 keeps the ids at six digits for the sizes used here, so the text grows
    // evenly with n.
    std::snprintf(id, sizeof(id), "%d", 100000 + i);
    org += std::string("<Device id=\"") + id + "\"/>";
    devices += std::string("<Device id=\"") + id + "\" type=\"65537\" name=\"device " + id +
               "\" ip=\"10.0.0.1\" port=\"8000\"><UnitNodes index=\"0\" channelnum=\"2\" type=\"1\">"
               "<Channel id=\"" + id + "$1$0$0\" name=\"a\"/><Channel id=\"" + id +
               "$1$0$1\" name=\"b\"/></UnitNodes></Device>";
  }
  // Each id stands twice in the text: as a bare reference inside the department and as the full
  // device in the list that follows.
  return org + "</Department>" + devices + "</Devices></Organization>";
}

class Host {
 public:
  explicit Host(int32_t devices) {
    m_cms.LoadTree(TreeOf(devices));
    // The && stops at the first failure: if the server does not start, no instance is created and
    // the handle stays at -1, which the destructor skips.
    m_ok = m_cms.Start() == 0 && QOVRA_Create(1, &m_handle) == QOVRA_OK;
  }
  ~Host() {
    // The instance goes first, while the server it may still be logged in to is running.
    if (m_handle > 0) QOVRA_Destroy(m_handle);
    m_cms.Stop();
  }
  bool Ok() const { return m_ok; }
  int32_t Login() {
    QOVRALoginInfo info{};
    std::snprintf(info.ip, sizeof(info.ip), "%s", "127.0.0.1");
    info.port = m_cms.Port();
    std::snprintf(info.user, sizeof(info.user), "%s", "demo");
    std::snprintf(info.password, sizeof(info.password), "%s", "demo");
    return QOVRA_Login(m_handle, &info, kTimeoutMs);
  }
  int32_t Handle() const { return m_handle; }

 private:
  simplatform::SimCms m_cms;
  int32_t m_handle = -1;
  bool m_ok = false;
};

void BM_WholeTreeLoad(benchmark::State& state) {
  Host host(static_cast<int32_t>(state.range(0)));
  // The login is made once, before the loop, so only the loads are timed.
  if (!host.Ok() || host.Login() != QOVRA_OK) {
    state.SkipWithError("no session");
    return;
  }
  for (auto _ : state) {
    int32_t length = 0;
    if (QOVRA_LoadDGroupInfo(host.Handle(), &length, kTimeoutMs) != QOVRA_OK) {
      state.SkipWithError("load failed");
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// At 500 ids a part, 10 and 499 devices fit in one part, while 1,200 need three: 500, 500 and 200.
BENCHMARK(BM_WholeTreeLoad)->Arg(10)->Arg(499)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_LoginLogout(benchmark::State& state) {
  Host host(10);
  if (!host.Ok()) {
    state.SkipWithError("no instance");
    return;
  }
  for (auto _ : state) {
    // Every iteration uses the same instance, so the logout must succeed before the next login is
    // timed. After a failed login the logout is not tried.
    if (host.Login() != QOVRA_OK || QOVRA_Logout(host.Handle(), kTimeoutMs) != QOVRA_OK) {
      state.SkipWithError("login failed");
      break;
    }
  }
}
BENCHMARK(BM_LoginLogout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
