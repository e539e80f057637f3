/*
 * Checks that a reference-counted object dies exactly when its last DRef goes, by having small
 * test classes bump a deaths counter in their destructors. The classes differ in where the count
 * lives: in a DRefObj base, in the owner of an embedded interface, or in the class's own AddRef
 * and Release. Later tests cover message ids, buffer sizes and the probe that is shown the bytes
 * of a buffer being let go; the probe tests share g_released, so they clear it first.
 */
#include "base/d_ref_obj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/d_buffer.h"
#include "base/d_message.h"
#include "base/d_str.h"
#include "base/d_wipe.h"

namespace {

// Counts its destructions, so a test sees exactly when and how often an
// object dies.
class Counted : public orb::DRefObj {
 public:
  explicit Counted(std::atomic<int>* deaths) : m_deaths(deaths) {}
  orb::DRef<Counted> m_next;

 protected:
  ~Counted() override { ++*m_deaths; }

 private:
  std::atomic<int>* m_deaths;
};

class Handler : public orb::DRefInterface {
 public:
  virtual int Fire() = 0;
};

// A module-like owner with an embedded callback interface.
class Owner : public orb::DRefObj {
 public:
  // References to m_handler are counted on this object. SetOwner takes no reference itself: with
  // one DRef to the owner and one to the handler the count is 2 in the test below, so the object
  // does not keep itself alive.
  explicit Owner(std::atomic<int>* deaths) : m_deaths(deaths) { m_handler.SetOwner(this); }
  Handler* GetHandler() { return &m_handler; }

 protected:
  ~Owner() override { ++*m_deaths; }

 private:
  class Inner : public Handler {
   public:
    int Fire() override { return 7; }
  };
  Inner m_handler;
  std::atomic<int>* m_deaths;
};

TEST(DRef, SelfAssignmentKeepsTheOnlyReference) {
  std::atomic<int> deaths{0};
  orb::DRef<Counted> ref(new Counted(&deaths));
  Counted* raw = ref.Get();
  // The new reference has to be taken before the old one is dropped; the other way round the count
  // would go from 1 to 0 and the object would be deleted before it is held again.
  ref = raw;
  ref = ref;
  EXPECT_EQ(1, ref->GetRefCount());
  EXPECT_EQ(0, deaths.load());
  ref.Release();
  EXPECT_EQ(1, deaths.load());
  EXPECT_EQ(nullptr, ref.Get());
}

TEST(DRef, RepointingToAnObjectOwnedOnlyByTheOldOneIsSafe) {
  // p = p->next: the next node lives only through the node being released.
  std::atomic<int> deaths{0};
  orb::DRef<Counted> p(new Counted(&deaths));
  p->m_next = new Counted(&deaths);
  p->m_next->m_next = new Counted(&deaths);
  // The right side is a member of the node about to be released. The second node must be held
  // before the first goes, or it would die with it; afterwards one node is dead and p is the
  // second's only holder.
  p = p->m_next;
  EXPECT_EQ(1, deaths.load());
  p = p->m_next.Get();
  EXPECT_EQ(2, deaths.load());
  EXPECT_EQ(1, p->GetRefCount());
  p = nullptr;
  EXPECT_EQ(3, deaths.load());
}

TEST(DRef, CopyMoveAndConversionCountOnce) {
  std::atomic<int> deaths{0};
  auto* raw = new Counted(&deaths);
  {
    orb::DRef<Counted> a(raw);
    orb::DRef<Counted> b(a);
    EXPECT_EQ(2, raw->GetRefCount());
    orb::DRef<Counted> c(std::move(b));
    EXPECT_EQ(nullptr, b.Get());
    EXPECT_EQ(2, raw->GetRefCount());
    orb::DRef<orb::DRefObj> base(c);
    EXPECT_EQ(3, raw->GetRefCount());
    // c gives up its old reference and takes over a's: 3 becomes 2, held by c and base.
    c = std::move(a);
    EXPECT_EQ(2, raw->GetRefCount());
    EXPECT_TRUE(c == raw);
  }
  EXPECT_EQ(1, deaths.load());
}

TEST(DRef, ReferenceToEmbeddedInterfaceKeepsItsOwnerAlive) {
  std::atomic<int> deaths{0};
  orb::DRef<Handler> handler;
  {
    orb::DRef<Owner> owner(new Owner(&deaths));
    handler = owner->GetHandler();
    EXPECT_EQ(2, owner->GetRefCount());
  }
  EXPECT_EQ(0, deaths.load());
  EXPECT_EQ(7, handler->Fire());
  orb::DRef<Handler> second(handler);
  handler.Release();
  EXPECT_EQ(0, deaths.load());
  second.Release();
  EXPECT_EQ(1, deaths.load());
}

// Counts itself through its own AddRef and Release, as the media runtime's
// objects and the protocol messages do: no DRefObj base.
class SelfCounted {
 public:
  explicit SelfCounted(std::atomic<int>* deaths) : m_deaths(deaths) {}
  SelfCounted(const SelfCounted&) = delete;
  SelfCounted& operator=(const SelfCounted&) = delete;
  int AddRef() { return ++m_count; }
  int Release() {
    // The result is kept in a local because the members are gone after the delete. The count is a
    // plain int, so an object of this class must stay within one thread.
    const int left = --m_count;
    if (left <= 0) delete this;
    return left;
  }
  int GetRefCount() const { return m_count; }

 private:
  ~SelfCounted() { ++*m_deaths; }
  int m_count = 0;
  std::atomic<int>* m_deaths;
};

// An interface that is its own owner, as an engine socket handler is.
class SelfOwnedHandler : public Handler, public orb::DRefObj {
 public:
  explicit SelfOwnedHandler(std::atomic<int>* deaths) : m_deaths(deaths) {
    // Handler references are sent to the DRefObj base of the same object, so a DRef to the
    // interface and one to the class move one count.
    SetOwner(static_cast<orb::DRefObj*>(this));
  }
  int Fire() override { return 9; }

 protected:
  ~SelfOwnedHandler() override { ++*m_deaths; }

 private:
  std::atomic<int>* m_deaths;
};

TEST(DRef, HoldsAnObjectThatCountsItself) {
  std::atomic<int> deaths{0};
  auto* raw = new SelfCounted(&deaths);
  orb::DRef<SelfCounted> a(raw);
  EXPECT_EQ(1, raw->GetRefCount());
  orb::DRef<SelfCounted> b(a);
  EXPECT_EQ(2, raw->GetRefCount());
  orb::DRef<SelfCounted> c(std::move(b));
  EXPECT_EQ(nullptr, b.Get());
  EXPECT_EQ(2, raw->GetRefCount());
  a.Release();
  EXPECT_EQ(1, raw->GetRefCount());
  EXPECT_EQ(0, deaths.load());
  c = nullptr;
  EXPECT_EQ(1, deaths.load());
}

TEST(DMakeRef, TheReturnedReferenceIsTheOnlyOneOfEachKind) {
  std::atomic<int> deaths{0};
  {
    orb::DRef<Counted> counted = orb::DMakeRef<Counted>(&deaths);
    ASSERT_TRUE(counted);
    EXPECT_EQ(1, counted->GetRefCount());
    orb::DRef<SelfCounted> self = orb::DMakeRef<SelfCounted>(&deaths);
    ASSERT_TRUE(self);
    EXPECT_EQ(1, self->GetRefCount());
    orb::DRef<SelfOwnedHandler> handler = orb::DMakeRef<SelfOwnedHandler>(&deaths);
    ASSERT_TRUE(handler);
    EXPECT_EQ(1, handler->GetRefCount());
    // The move changes the static type from class to interface; base then holds the only
    // reference, and its release at the end of the scope must still destroy the whole object.
    orb::DRef<Handler> base(std::move(handler));
    EXPECT_EQ(nullptr, handler.Get());
    EXPECT_EQ(9, base->Fire());
    EXPECT_EQ(0, deaths.load());
  }
  EXPECT_EQ(3, deaths.load());
}

TEST(DRefObj, StaticDestroyOfNullDoesNothingAndOfAnObjectDeletesIt) {
  std::atomic<int> deaths{0};
  orb::DRefObj::Destroy(nullptr);
  orb::DRefObj::Destroy(new Counted(&deaths));
  EXPECT_EQ(1, deaths.load());
}

TEST(DRefObj, CopyStartsWithItsOwnCount) {
  std::atomic<int> deaths{0};
  orb::DRef<Counted> a(new Counted(&deaths));
  // The implicit copy constructor also copies the DRefObj part. Had the count of 1 come along, b
  // would stand at 2 and its object would never die.
  orb::DRef<Counted> b(new Counted(*a));
  EXPECT_EQ(1, a->GetRefCount());
  EXPECT_EQ(1, b->GetRefCount());
}

TEST(DRefObj, ConcurrentAddRefReleaseDestroysExactlyOnce) {
  std::atomic<int> deaths{0};
  for (int round = 0; round < 20; ++round) {
    auto* obj = new Counted(&deaths);
    // Keeps the count at 1 or more, so the threads' temporary references never reach zero and
    // their raw pointer stays valid.
    orb::DRef<Counted> keeper(obj);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([obj, &go] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 1000; ++i) orb::DRef<Counted> r(obj);
      });
    }
    // Set only after all four threads exist, so their loops can overlap; the 4 x 1000 pairs must
    // cancel out and leave keeper's 1.
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(1, obj->GetRefCount());
    keeper.Release();
    EXPECT_EQ(round + 1, deaths.load());
  }
}

class LastMessage : public orb::DMessage {
 public:
  static constexpr int32_t kId = 42;
  LastMessage() : orb::DMessage(kId) {}
};

TEST(DMessage, CarriesTheIdSetByItsClass) {
  orb::DRef<orb::DMessage> msg(new LastMessage);
  EXPECT_EQ(LastMessage::kId, msg->GetMsgId());
  orb::DRef<orb::DMessage> plain(new orb::DMessage(5));
  EXPECT_EQ(5, plain->GetMsgId());
}

TEST(DBuffer, ConstructorsSetCapacityAndSize) {
  const char bytes[] = "hello";
  orb::DRef<orb::DBuffer> copy(new orb::DBuffer(bytes, 5));
  EXPECT_EQ(5, copy->GetCapacity());
  EXPECT_EQ(5, copy->GetSize());
  EXPECT_EQ(0, std::memcmp(copy->GetData(), "hello", 5));

  orb::DRef<orb::DBuffer> empty(new orb::DBuffer(bytes, 0));
  EXPECT_EQ(0, empty->GetCapacity());
  EXPECT_EQ(0, empty->GetSize());

  orb::DRef<orb::DBuffer> sized(new orb::DBuffer(64));
  EXPECT_EQ(64, sized->GetCapacity());
  EXPECT_EQ(0, sized->SetSize(10));
  EXPECT_EQ(10, sized->GetSize());
  EXPECT_EQ(-1, sized->SetSize(65));
  EXPECT_EQ(-1, sized->SetSize(-1));
  EXPECT_EQ(10, sized->GetSize());
}


// What the release probe saw: each released buffer's bytes.
std::vector<std::string> g_released;

// Copies by length, not as a C string, so zero bytes survive; the copy is needed because the
// buffer is on its way out.
void KeepReleased(const void* data, size_t size) {
  g_released.emplace_back(static_cast<const char*>(data), size);
}

TEST(DBuffer, ABufferMarkedToBeWipedIsZeroWhenReleased) {
  g_released.clear();
  orb::DSetReleaseProbe(&KeepReleased);
  {
    orb::DRef<orb::DBuffer> secret(new orb::DBuffer("pass1234", 8));
    secret->WipeOnRelease();
    orb::DRef<orb::DBuffer> plain(new orb::DBuffer("data5678", 8));
  }
  orb::DSetReleaseProbe(nullptr);
  ASSERT_EQ(2u, g_released.size());
  EXPECT_EQ("data5678", g_released[0]);  // released first: declared last
  EXPECT_EQ(std::string(8, '\0'), g_released[1]);
}

TEST(DStr, EveryBufferItLetsGoIsShownToTheReleaseProbe) {
  g_released.clear();
  orb::DSetReleaseProbe(&KeepReleased);
  {
    orb::DStr text("abc");
    text.Append(std::string(100, 'x').c_str());  // grows: the old buffer goes
    orb::DWipe(text);                            // wiped, then let go
    text = "later";
  }
  orb::DSetReleaseProbe(nullptr);
  // In order: the buffer outgrown by Append, the wiped one, and the one holding "later" at the end
  // of the scope.
  ASSERT_EQ(3u, g_released.size());
  EXPECT_EQ(0, std::strncmp(g_released[0].c_str(), "abc", 3));
  EXPECT_EQ(std::string(g_released[1].size(), '\0'), g_released[1]);
  EXPECT_EQ(0, std::strncmp(g_released[2].c_str(), "later", 5));
}

}  // namespace
