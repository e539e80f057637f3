// The device-group model on a large generated tree: 1,000 departments,
// 10,000 devices and 100,000 channels. Loading is set beside pugixml parsing
// the same text alone, and channel lookups beside a hash map over the same
// ids; the model's own memory is reported against the document's size.
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "base/d_str.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/dgp_chnl.h"
#include "devicegroup/dgp_imp.h"

// Live bytes of operator new: the model's allocations (pugixml allocates
// with malloc and is not counted).
static std::atomic<long long> g_liveBytes{0};
// Counting is switched on only around the load that measures the model, so
// that timed loads do not pay for it.
static std::atomic<bool> g_counting{false};

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) {
    g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  return p;
}
// The replaced operator new above hands out malloc blocks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  if (g_counting.load(std::memory_order_relaxed)) {
    g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int kTopDepartments = 10;
constexpr int kSubDepartments = 99;  // per top department: 10 + 990 = 1,000 with the root
constexpr int kDevicesPerDepartment = 10;
constexpr int kEncoderChannels = 8;
constexpr int kAlarmInputs = 2;  // 10 channels per device

std::string DeviceId(int n) {
  char buf[16];
  orb::DSnprintf(buf, sizeof(buf), "dev%06d", n);
  return buf;
}

std::string ChannelId(int device, int unit_type, int index) {
  return DeviceId(device) + "$" + std::to_string(unit_type) + "$0$" + std::to_string(index);
}

void AppendDevice(std::string& out, int n) {
  const std::string id = DeviceId(n);
  out += "\t\t<Device id=\"" + id + "\" type=\"65537\" name=\"Encoder " + std::to_string(n) +
         "\" manufacturer=\"acme\" model=\"E8\" ip=\"10.1." + std::to_string(n / 250) + "." +
         std::to_string(n % 250) + "\" port=\"37777\" user=\"admin\" password=\"secret\" status=\"1\" "
         "deviceSN=\"SN" + id + "\" rights=\"1111\">\n";
  out += "\t\t\t<UnitNodes index=\"0\" channelnum=\"8\" subType=\"0\" type=\"1\">\n";
  for (int c = 1; c <= kEncoderChannels; ++c) {
    out += "\t\t\t\t<Channel id=\"" + ChannelId(n, 1, c) + "\" name=\"Camera " + std::to_string(n) + "-" +
           std::to_string(c) + "\" desc=\"\" status=\"1\" channelType=\"" + (c == 8 ? "3" : "1") +
           "\" channelSN=\"CS" + std::to_string(n * 10 + c) +
           "\" rights=\"1011\" cameraType=\"2\" CtrlId=\"\" latitude=\"30.1234\" longitude=\"120.5678\" />\n";
  }
  out += "\t\t\t</UnitNodes>\n\t\t\t<UnitNodes index=\"0\" channelnum=\"2\" type=\"3\">\n";
  for (int c = 1; c <= kAlarmInputs; ++c) {
    out += "\t\t\t\t<Channel id=\"" + ChannelId(n, 3, c) + "\" name=\"Input " + std::to_string(c) +
           "\" status=\"1\" rights=\"1\" alarmType=\"1\" alarmLevel=\"2\" />\n";
  }
  out += "\t\t\t</UnitNodes>\n\t\t</Device>\n";
}

// The tree text and the encoder channel ids it holds.
struct Tree {
  std::string text;
  std::vector<std::string> channel_ids;
};

const Tree& GetTree() {
  static const Tree tree = [] {
    Tree t;
    std::string& out = t.text;
    out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Organization>\n";
    out += "\t<Department coding=\"001\" name=\"root\" MaxDepID=\"1000\">\n";
    int device = 0;
    auto members = [&](const std::string& indent) {
      for (int d = 0; d < kDevicesPerDepartment; ++d) out += indent + "<Device id=\"" + DeviceId(device++) + "\" />\n";
    };
    for (int top = 0; top < kTopDepartments; ++top) {
      char code[16];
      orb::DSnprintf(code, sizeof(code), "001%03d", top + 1);
      out += std::string("\t\t<Department coding=\"") + code + "\" name=\"Region " + std::to_string(top) + "\">\n";
      members("\t\t\t");
      for (int sub = 0; sub < kSubDepartments; ++sub) {
        char sub_code[16];
        orb::DSnprintf(sub_code, sizeof(sub_code), "%s%03d", code, sub + 1);
        out += std::string("\t\t\t<Department coding=\"") + sub_code + "\" name=\"Site " + std::to_string(sub) + "\">\n";
        members("\t\t\t\t");
        out += "\t\t\t</Department>\n";
      }
      out += "\t\t</Department>\n";
    }
    out += "\t</Department>\n\t<Devices MaxDevID=\"20000\">\n";
    for (int n = 0; n < device; ++n) {
      AppendDevice(out, n);
      for (int c = 1; c <= kEncoderChannels; ++c) t.channel_ids.push_back(ChannelId(n, 1, c));
    }
    out += "\t</Devices>\n</Organization>\n";
    return t;
  }();
  return tree;
}

// Freed memory stays in the heap: without this, glibc gives the pages of a
// freed document back to the system and the bare parse pays a page fault for
// each of them on every iteration, while a model load reuses the memory of
// the model freed before it. Both sides then measure parsing and building,
// not the system's page handling.
[[maybe_unused]] const bool g_keepFreedMemory = [] { return mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1; }();

// Reads each attribute's name and value below node once (the generated
// tree is a few levels deep).
size_t VisitAttributes(pugi::xml_node node) {
  size_t seen = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
      seen += static_cast<unsigned char>(a.name()[0]) + static_cast<unsigned char>(a.value()[0]);
    }
    seen += VisitAttributes(child);
  }
  return seen;
}

// The same walk, but each "Channel" element's attributes are read as the
// model reads them (names matched, text lengths measured) into the values a
// channel is built from; nothing is built. What this costs above
// BM_Pugixml_ParseAndVisit is the reading alone, so BM_DGP_Load less this
// is what building the model costs.
size_t ReadAsModel(pugi::xml_node node) {
  size_t seen = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (std::strcmp(child.name(), "Channel") == 0) {
      const DGP::DGPChnlAttrs attrs(child);
      seen += attrs.GetTextBytes();
      continue;
    }
    for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
      seen += static_cast<unsigned char>(a.name()[0]) + static_cast<unsigned char>(a.value()[0]);
    }
    seen += ReadAsModel(child);
  }
  return seen;
}

// Each iteration parses the text into a new document and then, with a
// reader, reads every attribute once; copying the text and freeing the
// document are not timed.
void TimeParses(benchmark::State& state, size_t (*read)(pugi::xml_node)) {
  const Tree& tree = GetTree();
  std::vector<char> buffer(tree.text.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data(), tree.text.data(), buffer.size());
    auto doc = std::make_unique<pugi::xml_document>();
    state.ResumeTiming();
    const pugi::xml_parse_result parsed = doc->load_buffer_inplace(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(parsed.status);
    if (read != nullptr) benchmark::DoNotOptimize(read(*doc));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tree.text.size()));
}

void BM_Pugixml_Parse(benchmark::State& state) { TimeParses(state, nullptr); }
BENCHMARK(BM_Pugixml_Parse)->Unit(benchmark::kMillisecond);

// The least any reader of the parsed tree pays on top of the parse: each
// attribute reached once through pugixml's accessors.
void BM_Pugixml_ParseAndVisit(benchmark::State& state) { TimeParses(state, VisitAttributes); }
BENCHMARK(BM_Pugixml_ParseAndVisit)->Unit(benchmark::kMillisecond);

// The floor of a load that keeps every attribute: the parse and the model's
// reading of the channels, without building anything.
void BM_DGP_ParseAndReadChannels(benchmark::State& state) { TimeParses(state, ReadAsModel); }
BENCHMARK(BM_DGP_ParseAndReadChannels)->Unit(benchmark::kMillisecond);

// Each iteration loads text into a new model; copying the text and freeing
// the model are not timed.
void TimeLoads(benchmark::State& state, const std::string& text, std::vector<char>& buffer) {
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data(), text.data(), buffer.size());
    auto model = std::make_unique<DGP::DGPImp>();
    state.ResumeTiming();
    const int32_t result = model->ParseXml(buffer.data(), buffer.size(), false);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}

void BM_DGP_Load(benchmark::State& state) {
  const Tree& tree = GetTree();
  std::vector<char> buffer(tree.text.size());
  // The model's memory, from one load with counting on (the model is freed
  // after counting stops, so every block it holds is counted once).
  long long model_bytes = 0;
  {
    std::memcpy(buffer.data(), tree.text.data(), buffer.size());
    const long long before = g_liveBytes.load();
    g_counting.store(true);
    auto model = std::make_unique<DGP::DGPImp>();
    model->ParseXml(buffer.data(), buffer.size(), false);
    g_counting.store(false);
    model_bytes = g_liveBytes.load() - before;
  }
  TimeLoads(state, tree.text, buffer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tree.text.size()));
  state.counters["doc_MB"] = static_cast<double>(tree.text.size()) / 1e6;
  state.counters["model_MB"] = static_cast<double>(model_bytes) / 1e6;
  state.counters["model_to_doc"] = static_cast<double>(model_bytes) / static_cast<double>(tree.text.size());
}
BENCHMARK(BM_DGP_Load)->Unit(benchmark::kMillisecond);

// One unit of 20,000 channels listed from the last to the first: a table
// kept as one sorted array would move every entry it holds on each insert.
void BM_DGP_LoadUnitOutOfOrder(benchmark::State& state) {
  constexpr int kChannels = 20000;
  std::string text = "<Organization><Devices><Device id=\"nvr\"><UnitNodes type=\"1\" index=\"0\">";
  for (int c = kChannels; c >= 1; --c) {
    text += "<Channel id=\"nvr$1$0$" + std::to_string(c) + "\" channelType=\"1\" />";
  }
  text += "</UnitNodes></Device></Devices></Organization>";
  std::vector<char> buffer(text.size());
  TimeLoads(state, text, buffer);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels);
}
BENCHMARK(BM_DGP_LoadUnitOutOfOrder)->Unit(benchmark::kMillisecond);

DGP::DGPImp& LoadedModel() {
  static DGP::DGPImp* model = [] {
    auto* m = new DGP::DGPImp();  // lives for the whole run
    std::string text = GetTree().text;
    m->ParseXml(text.data(), text.size(), false);
    return m;
  }();
  return *model;
}

// Ids in a random order, the same for both lookups.
const std::vector<std::string>& RandomIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> v;
    const auto& all = GetTree().channel_ids;
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    for (int i = 0; i < (1 << 16); ++i) v.push_back(all[pick(rng)]);
    return v;
  }();
  return ids;
}

void BM_DGP_GetChannelInfo(benchmark::State& state) {
  DGP::DGPImp& model = LoadedModel();
  const auto& ids = RandomIds();
  DGP::EncChannelInfo record;
  size_t i = 0;
  for (auto _ : state) {
    const int32_t result = model.GetChannelInfo(ids[i++ & (ids.size() - 1)].c_str(), &record);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(record.m_chIdx);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DGP_GetChannelInfo);

void BM_Baseline_UnorderedMapLookup(benchmark::State& state) {
  DGP::DGPImp& model = LoadedModel();
  std::unordered_map<std::string, DGP::EncChannelInfo> map;
  for (const std::string& id : GetTree().channel_ids) model.GetChannelInfo(id.c_str(), &map[id]);
  const auto& ids = RandomIds();
  DGP::EncChannelInfo record;
  size_t i = 0;
  for (auto _ : state) {
    const auto it = map.find(ids[i++ & (ids.size() - 1)]);
    if (it != map.end()) record = it->second;
    benchmark::DoNotOptimize(record.m_chIdx);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Baseline_UnorderedMapLookup);

void BM_DGP_BuildXml(benchmark::State& state) {
  DGP::DGPImp& model = LoadedModel();
  orb::DStr out;
  for (auto _ : state) {
    model.BuildXml(out);
    benchmark::DoNotOptimize(out.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.GetLength());
}
BENCHMARK(BM_DGP_BuildXml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
