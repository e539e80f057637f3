/*
 * Exercises the table that files media sessions under media type plus id, using a local table per
 * test and sessions held by orb::DRef. Sessions go in by raw pointer and come back through
 * lookups, counts, walks, erasure and a final take-all. Found sessions are compared by address
 * where two could share an id, so a test proves which object a key leads to. Walk order is proved
 * by entering sessions shuffled and comparing their keys with a fixed list.
 */
#include "modules/media/media_session_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/stream_event_msgs.h"

namespace {

using Qovra::MediaSession;
using Qovra::MediaSessionTable;
using Qovra::PlaybackSession;
using Qovra::RealSession;
using Qovra::TalkSession;

// Reduces sessions to (media type, id) pairs in the order given, so that one comparison checks
// content and order together.
std::vector<std::pair<int32_t, int32_t>> Keys(
    const std::vector<MediaSessionTable::SessionRef>& sessions) {
  std::vector<std::pair<int32_t, int32_t>> keys;
  for (const auto& s : sessions) keys.emplace_back(s->m_mediaType, s->m_sessionId);
  return keys;
}

// The three roads share one id space on the wire (the request sequence),
// but a live and a talk session under the same number are two sessions.
TEST(MediaSessionTable, KeysByMediaTypeAndId) {
  MediaSessionTable table;
  orb::DRef<RealSession> live(new RealSession(5));
  orb::DRef<TalkSession> talk(new TalkSession(5));
  table.Enter(live.Get());
  table.Enter(talk.Get());
  EXPECT_EQ(table.Find(Qovra::kMediaLive, 5).Get(), live.Get());
  EXPECT_EQ(table.FindAs<TalkSession>(Qovra::kMediaTalk, 5).Get(), talk.Get());
  EXPECT_FALSE(table.Find(Qovra::kMediaPlayback, 5));
  EXPECT_EQ(table.Count(Qovra::kMediaLive), 1u);
  // Type 0 counts across the types: one live and one talk session give 2.
  EXPECT_EQ(table.Count(0), 2u);

  EXPECT_EQ(table.Erase(Qovra::kMediaLive, 5), 0);
  // The second erase finds no entry and returns -1; the talk session under the same id is
  // untouched by either.
  EXPECT_EQ(table.Erase(Qovra::kMediaLive, 5), -1);
  EXPECT_EQ(table.Find(Qovra::kMediaTalk, 5).Get(), talk.Get());
}

TEST(MediaSessionTable, EnterReplacesTheSessionUnderTheSameKey) {
  MediaSessionTable table;
  orb::DRef<PlaybackSession> first(new PlaybackSession(9));
  orb::DRef<PlaybackSession> second(new PlaybackSession(9));
  table.Enter(first.Get());
  table.Enter(second.Get());
  EXPECT_EQ(table.Count(Qovra::kMediaPlayback), 1u);
  EXPECT_EQ(table.Find(Qovra::kMediaPlayback, 9).Get(), second.Get());
}

// Lookups walk live, then playback, then talk, each in id order: the
// exception notices end sessions in that order.
TEST(MediaSessionTable, LookupsWalkTypeThenIdOrder) {
  MediaSessionTable table;
  // Ids compare as signed numbers, so talk session -1 must come out before talk session 2.
  std::vector<orb::DRef<MediaSession>> held = {
      orb::DRef<MediaSession>(new TalkSession(2)),     orb::DRef<MediaSession>(new RealSession(8)),
      orb::DRef<MediaSession>(new TalkSession(-1)),    orb::DRef<MediaSession>(new RealSession(3)),
      orb::DRef<MediaSession>(new PlaybackSession(1)),
  };
  for (auto& s : held) table.Enter(s.Get());

  const auto all = table.Collect([](const MediaSession&) { return true; });
  const std::vector<std::pair<int32_t, int32_t>> order = {{1, 3}, {1, 8}, {2, 1}, {3, -1}, {3, 2}};
  EXPECT_EQ(Keys(all), order);
  const auto firstTalk =
      table.FindFirst([](const MediaSession& s) { return s.m_mediaType == Qovra::kMediaTalk; });
  ASSERT_TRUE(firstTalk);
  EXPECT_EQ(firstTalk->m_sessionId, -1);
  EXPECT_FALSE(table.FindFirst([](const MediaSession& s) { return s.m_sessionId == 4; }));

  std::vector<int32_t> visited;
  table.VisitLocked(Qovra::kMediaTalk, [&](MediaSession& s) {
    visited.push_back(s.m_sessionId);
    return true;
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{-1, 2}));
  visited.clear();
  // A visit that stops sees no further session.
  table.VisitLocked(Qovra::kMediaLive, [&](MediaSession& s) {
    visited.push_back(s.m_sessionId);
    return false;
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{3}));
  // No session has this type, so the visitor must not run and visited keeps the single entry from
  // the live walk.
  table.VisitLocked(Qovra::kMediaPlayback + 10,
                    [&](MediaSession&) { return visited.push_back(0), true; });
  EXPECT_EQ(visited.size(), 1u);

  // Taking all five sessions out also empties the table.
  EXPECT_EQ(table.TakeAll().size(), 5u);
  EXPECT_EQ(table.Count(0), 0u);
}

}  // namespace
