// The C interface's costs: the wake-up of a blocked caller by the delivery
// thread, a whole blocking export answered by a module, the merge of
// record pages into the store, and an instance created and destroyed.
#include <benchmark/benchmark.h>

#include "capi/cpdll_message_queue.h"
#include "capi/pdll_callback_info.h"
#include "core/alarm_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_module.h"
#include "core/qovra_module_capabilities.h"
#include "modules/manager/qovra_entity_impl.h"
#include "qovra/qovra.h"

namespace {

// An answer posted to the delivery queue wakes the caller registered for it.
void BM_DeliveryWake(benchmark::State& state) {
  orb::DRef<CPDLLMessageQueue> queue(new CPDLLMessageQueue());
  queue->StartDelivery();
  int32_t seq = 0;
  for (auto _ : state) {
    ++seq;
    queue->BeginRegistration();
    orb::DRef<PDLLCallbackInfo> answer(new PDLLCallbackInfo());
    answer->m_sequence = seq;
    queue->PostMessage(answer.Get());
    benchmark::DoNotOptimize(queue->WaitForResult(-1, seq));
  }
  queue->Stop();
}
BENCHMARK(BM_DeliveryWake);

// A module that is logged in and answers every request at once.
class AnsweringModule : public Qovra::QOVRAModule, public Qovra::CmsLoginState {
 public:
  AnsweringModule(int32_t type, Qovra::QOVRAModuleEnv* env) : QOVRAModule(type, env) {}
  bool IsCmsLoggedIn() const override { return true; }

 protected:
  int32_t DealWithOneRequest(Qovra::QOVRAMessage* msg) override {
    Qovra::QOVRAMessage::Response(msg, 0);
    return 0;
  }
};

orb::DRef<Qovra::QOVRAModule> MakeAnswering(int32_t type, Qovra::QOVRAModuleEnv* env, void*) {
  return orb::DRef<Qovra::QOVRAModule>(new AnsweringModule(type, env));
}

// One alarm count: export, interface, server manager, callback module, core
// callback, delivery thread, and back to the caller.
void BM_BlockingExport(benchmark::State& state) {
  Qovra::QOVRAEntityImpl::SetModuleFactory(&MakeAnswering, nullptr);
  int32_t handle = -1;
  QOVRA_Create(1, &handle);
  QOVRAAlarmQuery query{};
  query.channel_id[0] = 'c';
  int32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QOVRA_QueryAlarmCount(handle, &query, &count, -1));
  }
  QOVRA_Destroy(handle);
  Qovra::QOVRAEntityImpl::SetModuleFactory(nullptr, nullptr);
}
BENCHMARK(BM_BlockingExport);

// A series of pages of 500 records merged into one list (5000 at most).
void BM_RecordMerge(benchmark::State& state) {
  orb::DRef<CPDLLMessageQueue> queue(new CPDLLMessageQueue());
  RecordList page;
  page.records.resize(500);
  for (auto _ : state) {
    queue->RemoveRecordInfo("cam");
    CPDLLMessageQueue::RecordMerge merge;
    for (int i = 0; i < 10; ++i) queue->AddRecordInfo("cam", page, &merge);
    benchmark::DoNotOptimize(merge.storedCount);
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_RecordMerge);

// An instance created and destroyed at once: its modules, queues and
// receive threads started and joined, with no server involved.
void BM_CreateDestroy(benchmark::State& state) {
  for (auto _ : state) {
    int32_t handle = 0;
    if (QOVRA_Create(1, &handle) != QOVRA_OK || QOVRA_Destroy(handle) != QOVRA_OK) {
      state.SkipWithError("create or destroy failed");
      break;
    }
  }
}
BENCHMARK(BM_CreateDestroy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
