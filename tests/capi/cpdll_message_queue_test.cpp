// The delivery queue on its own: waits and their early answers, unclaimed
// answers as status callbacks, the result stores and the stream tables.
#include "capi/cpdll_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "capi/test_support.h"
#include "platform/event.h"

namespace {

using capi_test::SetText;
using capi_test::WaitUntil;

// Drives the delivery queue without the rest of the library, with the fixture standing in as the
// owner that requests further record pages. Tests post answers, pages and notices from their own
// threads; the queue's delivery thread either wakes the caller waiting for that sequence or calls
// a host callback. A caller must announce itself with BeginRegistration before its answer can
// arrive, otherwise the answer counts as unclaimed. Callbacks run on the delivery thread, so they
// record into atomics, or into plain fields published by an atomic written last.
constexpr int32_t kLongMs = 10000;

// The default command 102 produces no status callback when nobody claims the answer, so tests that
// only care about waiting cause no side effects.
orb::DRef<PDLLCallbackInfo> Answer(int32_t seq, int32_t result, int32_t cmd = 102) {
  orb::DRef<PDLLCallbackInfo> info(new PDLLCallbackInfo());
  info->m_sequence = seq;
  info->m_result = result;
  info->m_cmdId = cmd;
  return info;
}

// Written on the delivery thread and read by the test thread, hence the atomics.
struct StatusLog {
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> handle{0};
  std::atomic<int32_t> status{0};
};

// The call count is raised last, so a test that sees calls reach 1 also sees the handle and status
// of that call.
void QOVRA_CALL RecordStatus(int32_t handle, int32_t status, void* user) {
  auto* log = static_cast<StatusLog*>(user);
  log->handle = handle;
  log->status = status;
  ++log->calls;
}

// Signals once the delivery thread reached it: everything posted before it
// has been handled.
struct Barrier {
  platform::Event reached{true, false};
};

// Installed by Drain as the device-change callback; only the user pointer matters here.
void QOVRA_CALL ReachBarrier(int32_t, int32_t, const char*, const char*, const char*,
                             void* user) {
  static_cast<Barrier*>(user)->reached.Set();
}

// Each test gets a running queue with handle 77. The fixture is also the queue's page requester,
// so a test can see what was asked for and choose the reply through m_nextPageSeq.
class DeliveryQueueTest : public ::testing::Test, public RecordPageRequester {
 protected:
  void SetUp() override {
    m_queue = new CPDLLMessageQueue();
    // Set before delivery starts, so every status callback can carry it; the unclaimed-answer test
    // expects 77.
    m_queue->SetHandle(77);
    ASSERT_EQ(0, m_queue->StartDelivery());
    m_queue->SetOwner(this);
  }
  void TearDown() override {
    // The owner is cleared first, so the queue no longer refers to the fixture by the time the
    // fixture is destroyed.
    m_queue->SetOwner(nullptr);
    m_queue->Stop();
  }

  // Waits until the delivery thread has handled everything posted so far.
  // The barrier outlives the queue's thread: it is signalled from there.
  void Drain() {
    // The event may still be signalled from an earlier Drain, in which case the wait below would
    // return before the new mark was handled.
    m_barrier.reached.Reset();
    // This replaces whatever device-change callback was set, so a test that installs its own must
    // not call Drain while it still needs it.
    ASSERT_EQ(0, m_queue->SetDeviceChangeCallback(ReachBarrier, &m_barrier));
    orb::DRef<PDLLDeviceChangeInfo> mark(new PDLLDeviceChangeInfo());
    // The mark queues up behind everything already posted, so its callback shows that the earlier
    // messages are done.
    ASSERT_EQ(0, m_queue->PostMessage(mark.Get()));
    ASSERT_EQ(platform::Event::kSignalled, m_barrier.reached.Wait(kLongMs));
  }

  // Runs on the delivery thread. The span goes into plain fields, so a test reads them only after
  // Drain has returned.
  int32_t RequestNextRecordPage(const PDLLCallbackPlaybackInfo& page) override {
    m_nextPageBegin = page.m_beginTime;
    m_nextPageEnd = page.m_endTime;
    ++m_nextPageRequests;
    // The returned value is the sequence of the next query; a test sets it to -1 to play a request
    // that could not be sent.
    return m_nextPageSeq;
  }

  Barrier m_barrier;
  // Declared after m_barrier and therefore released before it, which keeps the callback's target
  // alive longer than the queue reference.
  orb::DRef<CPDLLMessageQueue> m_queue;
  std::atomic<int32_t> m_nextPageRequests{0};
  int64_t m_nextPageBegin = 0;
  int64_t m_nextPageEnd = 0;
  int32_t m_nextPageSeq = 100;
};

// Registration comes before the post. Without it this answer would be unclaimed and dropped, and
// the wait would time out instead of returning 7.
TEST_F(DeliveryQueueTest, AnswerHandledBeforeTheWaitStillEndsIt) {
  m_queue->BeginRegistration();
  ASSERT_EQ(0, m_queue->PostMessage(Answer(5, 7).Get()));
  Drain();
  // Time-out 0: the answer is already there.
  EXPECT_EQ(7, m_queue->WaitForResult(0, 5));
}

TEST_F(DeliveryQueueTest, WaitResults) {
  // No answer: 1010 at once with time-out 0.
  m_queue->BeginRegistration();
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, m_queue->WaitForResult(0, 1));

  // A negative answer becomes 1011; a positive one is passed on.
  for (int32_t result : {-3, 0, 12}) {
    // Gives each round its own sequence: 7, 10 and 22 for the results -3, 0 and 12.
    const int32_t seq = 10 + result;
    m_queue->BeginRegistration();
    // The lambda captures seq and result by reference, so the thread has to be joined before the
    // round ends.
    std::thread answer([&] {
      // Let the caller block first; the result is the same either way.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      m_queue->PostMessage(Answer(seq, result).Get());
    });
    EXPECT_EQ(result < 0 ? QOVRA_ERR_SEND : result, m_queue->WaitForResult(-1, seq));
    answer.join();
  }
}

// No caller registers here, so every answer is unclaimed at once. Only commands 2 and 6 with
// result 0 turn into a status; a non-zero result or another command is dropped silently.
TEST_F(DeliveryQueueTest, UnclaimedAnswersBecomeStatusCallbacks) {
  StatusLog log;
  ASSERT_EQ(0, m_queue->SetStatusCallback(RecordStatus, &log));
  struct Case {
    int32_t cmd;
    int32_t result;
    int32_t status;  // 0: no callback
  } cases[] = {{2, 0, QOVRA_STATUS_LOGIN}, {2, 5, 0}, {6, 0, QOVRA_STATUS_CMS_CLOSED},
               {6, 1, 0}, {102, 0, 0}};
  for (const Case& c : cases) {
    log.calls = 0;
    log.status = 0;
    ASSERT_EQ(0, m_queue->PostMessage(Answer(3, c.result, c.cmd).Get()));
    // Checking for no callback needs a point at which the answer is known to be handled; polling
    // the counter could not tell "none" from "not yet".
    Drain();
    EXPECT_EQ(c.status != 0 ? 1 : 0, log.calls.load()) << c.cmd << "/" << c.result;
    EXPECT_EQ(c.status, log.status.load());
  }
  EXPECT_EQ(77, log.handle.load());
}

// An early answer is held as long as some caller is registering, because that caller may be about
// to wait for it. Once no registration is left it is treated like any unclaimed answer.
TEST_F(DeliveryQueueTest, AnswerHeldForARegisteringCallerFallsThroughWhenUnclaimed) {
  StatusLog log;
  ASSERT_EQ(0, m_queue->SetStatusCallback(RecordStatus, &log));
  m_queue->BeginRegistration();
  ASSERT_EQ(0, m_queue->PostMessage(Answer(9, 0, 2).Get()));
  Drain();
  EXPECT_EQ(0, log.calls.load());  // held: the registering caller may own it
  // Two registrations are now open: one is paired with the wait for sequence 8, the other with
  // EndRegistration below. The answer to 9 must stay held until both are settled.
  m_queue->BeginRegistration();
  // A wait for another sequence leaves it unclaimed.
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, m_queue->WaitForResult(0, 8));
  m_queue->EndRegistration();
  EXPECT_TRUE(WaitUntil([&] { return log.calls.load() == 1; }));
  EXPECT_EQ(QOVRA_STATUS_LOGIN, log.status.load());
}

// Cancelling is lasting: it ends the current wait with QOVRA_ERR_SEND and makes a wait begun
// afterwards fail in the same way.
TEST_F(DeliveryQueueTest, CancelWakesWaitersAndRefusesLaterWaits) {
  std::atomic<int32_t> result{0};
  m_queue->BeginRegistration();
  std::thread waiter([&] { result = m_queue->WaitForResult(-1, 4); });
  // Makes sure the waiter exists before the cancel; otherwise only the refusal of later waits
  // would be tested, not the waking.
  ASSERT_TRUE(WaitUntil([&] { return m_queue->GetWaiterCount() == 1; }));
  m_queue->CancelWaits();
  waiter.join();
  EXPECT_EQ(QOVRA_ERR_SEND, result.load());
  m_queue->BeginRegistration();
  EXPECT_EQ(QOVRA_ERR_SEND, m_queue->WaitForResult(-1, 5));
}

// Uses one waiter more than the pool keeps, so that exactly one has to be given up when all fall
// idle.
TEST_F(DeliveryQueueTest, WaiterPoolKeepsFiftyIdleWaiters) {
  constexpr int32_t kWaiters = 51;
  std::vector<std::thread> threads;
  std::atomic<int32_t> done{0};
  for (int32_t i = 0; i < kWaiters; ++i) {
    m_queue->BeginRegistration();
    threads.emplace_back([&, i] {
      // Sequence 1000 + i is answered with i, so done counts only threads woken by their own
      // answer; a mix-up leaves it below 51.
      if (m_queue->WaitForResult(-1, 1000 + i) == i) ++done;
    });
  }
  // All 51 must be waiting at once. If answers went out earlier, a waiter that had finished could
  // be reused and the pool might never grow past its limit.
  ASSERT_TRUE(WaitUntil([&] { return m_queue->GetWaiterCount() == kWaiters; }));
  for (int32_t i = 0; i < kWaiters; ++i)
    ASSERT_EQ(0, m_queue->PostMessage(Answer(1000 + i, i).Get()));
  for (auto& t : threads) t.join();
  EXPECT_EQ(kWaiters, done.load());
  EXPECT_EQ(CPDLLMessageQueue::kMaxIdleWaiters, m_queue->GetWaiterCount());
  // An idle waiter is reused, not added.
  m_queue->BeginRegistration();
  EXPECT_EQ(QOVRA_ERR_TIMEOUT, m_queue->WaitForResult(0, 1));
  EXPECT_EQ(CPDLLMessageQueue::kMaxIdleWaiters, m_queue->GetWaiterCount());
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->RemoveWaiter(12345));
}

// Builds count records, each covering one time unit from firstBegin + i to firstBegin + i + 1,
// with source and value3 derived from i so that a shifted copy shows up.
RecordList Page(int32_t firstSequence, int32_t count, int64_t firstBegin) {
  RecordList page;
  page.firstSequence = firstSequence;
  for (int32_t i = 0; i < count; ++i) {
    StoredRecord r{};
    r.source = i;
    r.beginTime = firstBegin + i;
    r.endTime = firstBegin + i + 1;
    r.value3 = 3000 + i;
    page.records.push_back(r);
  }
  return page;
}

// The store keeps at most 5000 records per camera and cuts the excess: 4800 plus 500 leaves 5000,
// and a single page of 6000 is cut in the same way.
TEST_F(DeliveryQueueTest, RecordPagesMergeUpToFiveThousand) {
  struct Case {
    int32_t first, second;
    size_t stored;
  } cases[] = {{500, 300, 800}, {4800, 500, 5000}, {6000, 0, 5000}};
  for (const Case& c : cases) {
    // Every round uses the same camera, so the previous series is dropped first; otherwise
    // merge.existed would be true on the first page.
    m_queue->RemoveRecordInfo("cam");
    CPDLLMessageQueue::RecordMerge merge;
    ASSERT_EQ(0, m_queue->AddRecordInfo("cam", Page(11, c.first, 0), &merge));
    EXPECT_FALSE(merge.existed);
    EXPECT_EQ(11, merge.firstSequence);
    // The last end time comes from the received page, not from what was kept: a page of 6000
    // reports 6000 although only 5000 records are stored.
    EXPECT_EQ(c.first, merge.lastEndTime);
    if (c.second != 0) {
      ASSERT_EQ(0, m_queue->AddRecordInfo("cam", Page(12, c.second, 100000), &merge));
      EXPECT_TRUE(merge.existed);
      EXPECT_EQ(11, merge.firstSequence);  // the series keeps its first query
      // In the second case only 200 of the 500 new records fit, yet the end time is still 100500,
      // the end of the whole page.
      EXPECT_EQ(100000 + c.second, merge.lastEndTime);
    }
    EXPECT_EQ(c.stored, merge.storedCount);
    int32_t count = 0;
    ASSERT_EQ(0, m_queue->GetRecordCount("cam", &count));
    EXPECT_EQ(static_cast<int32_t>(c.stored), count);
  }
}

// Asking for 20 records from 90 returns the last 10, and starting at 100, just past the end, is an
// empty success. Only the negative start is an error, and it leaves returned at its preset -7.
TEST_F(DeliveryQueueTest, GetRecordInfoCopiesTheWantedSpan) {
  CPDLLMessageQueue::RecordMerge merge;
  ASSERT_EQ(0, m_queue->AddRecordInfo("cam", Page(1, 100, 5000), &merge));
  QOVRARecordItem items[20];
  struct Case {
    int32_t first, count, returned, result;
  } cases[] = {{90, 20, 10, 0}, {100, 20, 0, 0}, {0, 0, 0, 0}, {-1, 20, -7, QOVRA_ERR_PARAM}};
  for (const Case& c : cases) {
    QOVRARecordList list{};
    SetText(list.camera_id, "cam");
    list.first = c.first;
    list.count = c.count;
    list.returned = -7;
    list.items = items;
    // A pattern no stored record contains, so an entry the call did not write can be recognised
    // below.
    std::memset(items, 0xAB, sizeof items);
    EXPECT_EQ(c.result, m_queue->GetRecordInfo(&list)) << c.first;
    EXPECT_EQ(c.returned, list.returned);
    for (int32_t k = 0; k < c.returned; ++k) {
      // With first 90 and k 9 the entry must carry index 99, begin time 5099 and value3 3099: the
      // index counts within the stored series, not within the reply.
      EXPECT_EQ(c.first + k, items[k].index);
      EXPECT_EQ(c.first + k, items[k].source);
      EXPECT_EQ(5000 + c.first + k, items[k].begin_time);
      EXPECT_EQ(3000 + c.first + k, items[k].value3);
    }
    // Nothing is written past the span.
    if (c.returned >= 0 && c.returned < 20) {
      EXPECT_EQ(static_cast<int32_t>(0xABABABABu), items[c.returned].index);
    }
  }
  QOVRARecordList other{};
  SetText(other.camera_id, "other");
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->GetRecordInfo(&other));

  StoredRecord record{};
  // An unknown camera is reported differently by the two readers: QOVRA_ERR_EMPTY here,
  // QOVRA_ERR_NOT_FOUND from GetRecordInfo. For a known camera, QOVRA_ERR_NOT_FOUND here means the
  // index is past the last record.
  EXPECT_EQ(QOVRA_ERR_EMPTY, m_queue->GetRecordByIndex("other", 0, &record));
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->GetRecordByIndex("cam", 100, &record));
  EXPECT_EQ(0, m_queue->GetRecordByIndex("cam", 99, &record));
  EXPECT_EQ(5099, record.beginTime);
}

TEST_F(DeliveryQueueTest, FinalPageWakesTheCallerOfTheFirstQuery) {
  m_queue->BeginRegistration();
  // -100 is none of the results expected in these tests, so a value never assigned cannot pass for
  // an answer.
  std::atomic<int32_t> result{-100};
  std::thread waiter([&] { result = m_queue->WaitForResult(kLongMs, 21); });
  orb::DRef<PDLLCallbackPlaybackInfo> page(new PDLLCallbackPlaybackInfo());
  page->m_sequence = 21;
  page->m_cmdId = 302;
  page->m_final = true;
  ASSERT_EQ(0, m_queue->PostMessage(page.Get()));
  waiter.join();
  EXPECT_EQ(0, result.load());
}

// Covers both outcomes of asking for a further page. The first page has no waiter and only shows
// that its time span reaches the requester; the second has one, to show what the caller gets when
// the request fails.
TEST_F(DeliveryQueueTest, PageThatIsNotFinalAsksForTheNextAndAFailedAskEndsTheSeries) {
  orb::DRef<PDLLCallbackPlaybackInfo> page(new PDLLCallbackPlaybackInfo());
  page->m_sequence = 31;
  page->m_cmdId = 302;
  page->m_final = false;
  page->m_beginTime = 1500;
  page->m_endTime = 9000;
  ASSERT_EQ(0, m_queue->PostMessage(page.Get()));
  // After this the delivery thread has finished with the first page, so the fields it wrote can be
  // read and m_nextPageSeq changed.
  Drain();
  EXPECT_EQ(1, m_nextPageRequests.load());
  EXPECT_EQ(1500, m_nextPageBegin);
  EXPECT_EQ(9000, m_nextPageEnd);

  // The next page cannot be sent: the caller of the series gets 1011
  // rather than its time-out.
  m_nextPageSeq = -1;
  m_queue->BeginRegistration();
  std::atomic<int32_t> result{-100};
  std::thread waiter([&] { result = m_queue->WaitForResult(kLongMs, 32); });
  orb::DRef<PDLLCallbackPlaybackInfo> again(new PDLLCallbackPlaybackInfo());
  again->m_sequence = 32;
  again->m_final = false;
  ASSERT_EQ(0, m_queue->PostMessage(again.Get()));
  waiter.join();
  EXPECT_EQ(QOVRA_ERR_SEND, result.load());
}

// An answer the queue refuses (here: its thread stopped) still ends the
// wait of its caller, with the answer's result; a page that was to ask for
// the next one ends its series with 1011.
TEST_F(DeliveryQueueTest, RefusedAnswerStillWakesItsCaller) {
  // TearDown stops the queue a second time, so Stop has to tolerate being repeated.
  m_queue->Stop();
  const orb::DRef<PDLLCallbackInfo> plain = Answer(41, 5);
  // m_final is left at its default here, and the expected 7 relies on that default marking the
  // page as the last one.
  orb::DRef<PDLLCallbackPlaybackInfo> lastPage(new PDLLCallbackPlaybackInfo());
  lastPage->m_sequence = 42;
  lastPage->m_result = 7;
  orb::DRef<PDLLCallbackPlaybackInfo> midPage(new PDLLCallbackPlaybackInfo());
  midPage->m_sequence = 43;
  midPage->m_final = false;
  struct Case {
    const char* name;
    // Plain pointers: the references declared above keep the answers alive while the loop runs.
    PDLLCallbackInfo* answer;
    int32_t expected;
  } cases[] = {
      {"plain answer", plain.Get(), 5},
      {"final page", lastPage.Get(), 7},
      {"page to go on", midPage.Get(), QOVRA_ERR_SEND},
  };
  for (const Case& c : cases) {
    m_queue->BeginRegistration();
    std::atomic<int32_t> result{-100};
    std::thread waiter([&] { result = m_queue->WaitForResult(kLongMs, c.answer->m_sequence); });
    // PostAnswer, unlike PostMessage, takes care of the waiting caller itself when the queue
    // refuses the message.
    m_queue->PostAnswer(c.answer);
    waiter.join();
    EXPECT_EQ(c.expected, result.load()) << c.name;
  }
  // The page that was to go on failed without the owner being asked for another one.
  EXPECT_EQ(0, m_nextPageRequests.load());
}

// A device-change callback that blocks until opened, counting its calls.
struct BlockingHost {
  platform::Event entered{true, false};
  platform::Event open{true, false};
  std::atomic<int32_t> calls{0};
};

void QOVRA_CALL BlockOnChange(int32_t, int32_t, const char*, const char*, const char*,
                              void* user) {
  auto* host = static_cast<BlockingHost*>(user);
  ++host->calls;
  host->entered.Set();
  // The wait is bounded, so a test that ends early does not block the delivery thread for good.
  host->open.Wait(kLongMs);
}

// A host callback that blocks makes the queue fill (1024 records); every
// notice it refuses then is counted, as is a status change an unclaimed
// answer would have become. Answers somebody waits for are not notices.
TEST_F(DeliveryQueueTest, NoticesTheFullQueueRefusesAreCounted) {
  BlockingHost host;
  ASSERT_EQ(0, m_queue->SetDeviceChangeCallback(BlockOnChange, &host));
  orb::DRef<PDLLDeviceChangeInfo> first(new PDLLDeviceChangeInfo());
  ASSERT_EQ(0, m_queue->PostNotice(first.Get()));
  // Once the callback is entered, the first notice has left the queue and the thread is stuck, so
  // all 1024 places are free and none is emptied during the loop.
  ASSERT_EQ(platform::Event::kSignalled, host.entered.Wait(kLongMs));

  constexpr int32_t kPushed = 3000;
  int32_t refused = 0;
  for (int32_t i = 0; i < kPushed; ++i) {
    orb::DRef<PDLLDeviceChangeInfo> change(new PDLLDeviceChangeInfo());
    change->m_changeType = 1;
    if (m_queue->PostNotice(change.Get()) != 0) ++refused;
  }
  // The blocked thread takes nothing out, so 1024 of the 3000 are accepted and 1976 refused.
  EXPECT_EQ(kPushed - 1024, refused);
  EXPECT_EQ(static_cast<uint64_t>(refused), m_queue->GetRefusedNotices());

  m_queue->PostAnswer(Answer(900, 0, 2).Get());    // a login status nobody waits for
  m_queue->PostAnswer(Answer(901, 0, 102).Get());  // dropped anyway: no status
  // Only the first of the two answers would have become a status, so the count rises by one, to
  // 1977.
  EXPECT_EQ(static_cast<uint64_t>(refused) + 1, m_queue->GetRefusedNotices());

  // Releases the blocked call and those that follow: the first notice plus the 1024 accepted ones.
  host.open.Set();
  // Everything the queue took reaches the host.
  EXPECT_TRUE(WaitUntil([&] { return host.calls.load() == 1 + 1024; }));
  // The last call may still be returning: the host outlives the thread.
  m_queue->Stop();
}

// The clock value is passed in, so the one-second limit is tested without sleeping. Each call
// counts one refusal whether or not it produces a line.
TEST(RefusedNotices, ALineAtMostOnceASecondWithTheCountSinceTheLast) {
  RefusedNotices refused;
  struct Step {
    int64_t nowMs;
    bool line;
    uint64_t total;
    uint64_t since;
  } steps[] = {
      {5000, true, 1, 1},      // the first refusal is told at once
      {5001, false, 0, 0},     // then at most one line a second
      {5999, false, 0, 0},
      {6000, true, 4, 3},      // the three since the first line
      {6500, false, 0, 0},
      {9000, true, 6, 2},
  };
  // The step at 6000 comes exactly 1000 ms after the line at 5000 and may report again: the total
  // is 4, of which 3 are new. At 9000 the new ones are those of 6500 and 9000.
  for (const Step& step : steps) {
    RefusedNotices::Report report;
    EXPECT_EQ(step.line, refused.Count(step.nowMs, &report)) << step.nowMs;
    if (step.line) {
      EXPECT_EQ(step.total, report.total) << step.nowMs;
      EXPECT_EQ(step.since, report.since) << step.nowMs;
    }
  }
  EXPECT_EQ(6u, refused.Total());
  RefusedNotices::Report report;
  // The line at 9000 covered everything, so nothing is left to tell until the refusal at 9100.
  EXPECT_FALSE(refused.TakeUnreported(&report));
  EXPECT_FALSE(refused.Count(9100, &report));
  // What no line told of is told at shut-down, once.
  ASSERT_TRUE(refused.TakeUnreported(&report));
  EXPECT_EQ(7u, report.total);
  EXPECT_EQ(1u, report.since);
  EXPECT_FALSE(refused.TakeUnreported(&report));
}

// A successful read uses up the list, while a refused one does not: after the call with capacity
// -1 the list is still there.
TEST_F(DeliveryQueueTest, AlarmListIsReadOnce) {
  AlarmList list;
  list.items.resize(2);
  list.items[0].value0 = 10;
  list.items[1].value0 = 20;
  ASSERT_EQ(0, m_queue->SetAlarmList("ch", list));
  QOVRAAlarmItem items[4] = {};
  QOVRAAlarmList out{};
  out.items = items;
  out.capacity = -1;
  EXPECT_EQ(QOVRA_ERR_PARAM, m_queue->GetAlarmList("ch", &out));
  out.capacity = 1;
  EXPECT_EQ(0, m_queue->GetAlarmList("ch", &out));
  EXPECT_EQ(1, out.returned);
  EXPECT_EQ(10, items[0].value0);
  EXPECT_EQ(0, items[1].value0);
  // Only one of the two items fitted, but the whole list is gone; the second cannot be fetched
  // with another call.
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->GetAlarmList("ch", &out));

  int32_t count = -1;
  // The count is stored apart from the list, so setting a list does not provide one.
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->GetAlarmCount("ch", &count));
  ASSERT_EQ(0, m_queue->SetAlarmCount("ch", 42));
  EXPECT_EQ(0, m_queue->GetAlarmCount("ch", &count));
  EXPECT_EQ(42, count);
}

// An oversized count is cut to the array size, so a reader looping up to count stays within the
// points. The last slot, 79, must still be copied.
TEST_F(DeliveryQueueTest, PresetsAreClampedToEighty) {
  PrePointList list{};
  SetText(list.camera_id, "stored");
  list.count = 200;  // more than the array holds
  list.points[79].number = 80;
  ASSERT_EQ(0, m_queue->SetPrePoints("cam", list));
  QOVRAPrePointList out{};
  SetText(out.camera_id, "cam");
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->GetPrePoints("none", &out));
  ASSERT_EQ(0, m_queue->GetPrePoints("cam", &out));
  EXPECT_EQ(QOVRA_MAX_PRESETS, out.count);
  // The record is found under the key "cam", but the camera id written out is the one inside the
  // stored list.
  EXPECT_STREQ("stored", out.camera_id);
  EXPECT_EQ(80, out.points[79].number);
}

TEST_F(DeliveryQueueTest, StreamTables) {
  std::vector<int32_t> ids;
  // QOVRA_ERR_EMPTY is for a table that holds nothing; once it has entries, a miss is
  // QOVRA_ERR_NOT_FOUND.
  EXPECT_EQ(QOVRA_ERR_EMPTY, m_queue->RemoveRealStream(1));
  EXPECT_EQ(QOVRA_ERR_EMPTY, m_queue->GetRealStreams("a", &ids));
  ASSERT_EQ(0, m_queue->AddRealStream(1, "a", 0));
  ASSERT_EQ(0, m_queue->AddRealStream(2, "b", 0));
  ASSERT_EQ(0, m_queue->AddRealStream(3, "a", 0));
  EXPECT_EQ(0, m_queue->GetRealStreams("a", &ids));
  EXPECT_EQ((std::vector<int32_t>{1, 3}), ids);
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->RemoveRealStream(9));
  EXPECT_EQ(0, m_queue->RemoveRealStream(1));
  EXPECT_EQ(QOVRA_ERR_NOT_FOUND, m_queue->RemoveRealStream(1));  // already gone
  // The freed entry is reused in place: the new stream lists first.
  ASSERT_EQ(0, m_queue->AddRealStream(4, "a", 0));
  EXPECT_EQ(0, m_queue->GetRealStreams("a", &ids));
  // The vector still held 1 and 3 from the call before, so the result also shows that the list is
  // replaced, not appended to.
  EXPECT_EQ((std::vector<int32_t>{4, 3}), ids);
  // The playback table is separate.
  EXPECT_EQ(QOVRA_ERR_EMPTY, m_queue->GetPlaybackStreams("a", &ids));
  // Beyond 64 entries a removed one is freed; the rest stay findable.
  for (int32_t id = 100; id < 170; ++id) ASSERT_EQ(0, m_queue->AddPlaybackStream(id, "p"));
  // Removes the even ids of the 70 added, which leaves 35 odd ones starting at 101. Removal during
  // the run must not lose or reorder the others.
  for (int32_t id = 100; id < 170; id += 2) ASSERT_EQ(0, m_queue->RemovePlaybackStream(id));
  EXPECT_EQ(0, m_queue->GetPlaybackStreams("p", &ids));
  EXPECT_EQ(35u, ids.size());
  EXPECT_EQ(101, ids.front());
}

// A host callback that sets its own callback again on the same thread.
struct Reentry {
  CPDLLMessageQueue* queue;
  std::atomic<int32_t> calls{0};
};

// Setting the callback from inside it would deadlock if the queue held a non-recursive lock across
// the host call. The counter is raised afterwards, so reaching 1 proves that the inner call
// returned.
void QOVRA_CALL ResetOwnCallback(int32_t, int32_t, void* user) {
  auto* r = static_cast<Reentry*>(user);
  r->queue->SetStatusCallback(ResetOwnCallback, user);
  ++r->calls;
}

TEST_F(DeliveryQueueTest, HostCallbackMaySetItsOwnCallback) {
  Reentry reentry{m_queue.Get()};
  ASSERT_EQ(0, m_queue->SetStatusCallback(ResetOwnCallback, &reentry));
  // A null callback is refused and leaves the earlier one in place; the wait below depends on
  // that.
  EXPECT_EQ(QOVRA_ERR_PARAM, m_queue->SetStatusCallback(nullptr, nullptr));
  ASSERT_EQ(0, m_queue->PostMessage(Answer(1, 0, 2).Get()));
  EXPECT_TRUE(WaitUntil([&] { return reentry.calls.load() == 1; }));
}

// The plain fields are handed from the delivery thread to the test by the atomic flag, so they may
// be read only once called is true.
struct AlarmSeen {
  std::atomic<bool> called{false};
  std::string alarmId, channelId, deviceName, channelName, coding, message;
  int32_t deviceType = 0, alarmType = 0, status = 0, level = 0;
  int64_t time = 0;
  std::vector<uint8_t> data, picture;
};

// Copies everything, so the test uses none of the pointers after the callback has returned. The
// texts must not be null, whereas data and picture may be.
void QOVRA_CALL RecordAlarm(const char* alarm_id, int32_t device_type, const char* channel_id,
                            const char* device_name, const char* channel_name,
                            const char* coding, const char* message, int32_t alarm_type,
                            int32_t status, int32_t alarm_level, int64_t alarm_time,
                            const uint8_t* data, uint32_t data_length, const uint8_t* picture,
                            uint32_t picture_length, void* user) {
  auto* seen = static_cast<AlarmSeen*>(user);
  seen->alarmId = alarm_id;
  seen->deviceType = device_type;
  seen->channelId = channel_id;
  seen->deviceName = device_name;
  seen->channelName = channel_name;
  seen->coding = coding;
  seen->message = message;
  seen->alarmType = alarm_type;
  seen->status = status;
  seen->level = alarm_level;
  seen->time = alarm_time;
  if (data != nullptr) seen->data.assign(data, data + data_length);
  if (picture != nullptr) seen->picture.assign(picture, picture + picture_length);
  // Must stay the last statement: it publishes the fields written above.
  seen->called = true;
}

// Every value is different, so two swapped arguments of the same type would be noticed.
TEST_F(DeliveryQueueTest, AlarmCallbackGetsTheSixteenValuesInOrder) {
  AlarmSeen seen;
  ASSERT_EQ(0, m_queue->SetAlarmCallback(RecordAlarm, &seen));
  orb::DRef<PDLLReportAlarmInfo> alarm(new PDLLReportAlarmInfo());
  SetText(alarm->m_alarmId, "A1");
  SetText(alarm->m_channelId, "dev$1$0$2");
  SetText(alarm->m_deviceName, "dev");
  SetText(alarm->m_channelName, "chn");
  SetText(alarm->m_coding, "001");
  SetText(alarm->m_message, "msg");
  alarm->m_deviceType = 3;
  alarm->m_alarmType = 4;
  alarm->m_status = 5;
  alarm->m_alarmLevel = 6;
  // Needs more than 32 bits, so a time narrowed on the way to the callback would not compare
  // equal.
  alarm->m_alarmTime = 0x123456789LL;
  alarm->m_data = {1, 2};
  ASSERT_EQ(0, m_queue->PostMessage(alarm.Get()));
  ASSERT_TRUE(WaitUntil([&] { return seen.called.load(); }));
  EXPECT_EQ("A1", seen.alarmId);
  EXPECT_EQ(3, seen.deviceType);
  EXPECT_EQ("dev$1$0$2", seen.channelId);
  EXPECT_EQ("dev", seen.deviceName);
  EXPECT_EQ("chn", seen.channelName);
  EXPECT_EQ("001", seen.coding);
  EXPECT_EQ("msg", seen.message);
  EXPECT_EQ(4, seen.alarmType);
  EXPECT_EQ(5, seen.status);
  EXPECT_EQ(6, seen.level);
  EXPECT_EQ(0x123456789LL, seen.time);
  EXPECT_EQ((std::vector<uint8_t>{1, 2}), seen.data);
  EXPECT_TRUE(seen.picture.empty());
}

// Zero stands for no user: setting it after 17 brings back the error of a fresh queue.
TEST_F(DeliveryQueueTest, UserId) {
  int32_t id = -1;
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, m_queue->GetUserId(&id));
  m_queue->SetUserId(17);
  EXPECT_EQ(0, m_queue->GetUserId(&id));
  EXPECT_EQ(17, id);
  m_queue->SetUserId(0);
  EXPECT_EQ(QOVRA_ERR_NO_USER_ID, m_queue->GetUserId(&id));
}

}  // namespace
