/*
 * Checks LastPageWatch against tables of timed samples: each SampleRun feeds a fresh watch at
 * fixed offsets from one start time, and every sample expects its own answer. One test gives only
 * a grace; the other adds a first-page wait.
 */
#include "host/last_page_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumorel {
namespace {

using std::chrono::milliseconds;

// One sample: the time since the start, whether a page is alive then, and
// whether the host should end after it.
struct Sample {
  int atMs;
  bool alive;
  bool ends;
};

// A named run of samples.
struct SampleRun {
  const char* name;
  std::vector<Sample> samples;
};

// Feeds `c`'s samples to a new watch and checks its answer to each.
void expectAnswers(const SampleRun& c, milliseconds grace,
                   std::optional<milliseconds> firstPageWait = std::nullopt) {
  SCOPED_TRACE(c.name);
  LastPageWatch watch(grace, firstPageWait);
  // A default-made time point serves as the start, since the watch only compares the differences
  // between samples.
  const LastPageWatch::TimePoint start{};
  for (const Sample& s : c.samples)
    EXPECT_EQ(watch.shouldEnd(s.alive, start + milliseconds(s.atMs)), s.ends) << "at " << s.atMs;
}

// With a 5000 ms grace, a page gone at 1000 ends the host at 6000 but not at 5999, because the
// grace is met once the time gone is at least it.
TEST(LastPageWatch, EndsOnlyAfterTheGraceWithNoPage) {
  const milliseconds grace{5000};
  const SampleRun cases[] = {
      {"no page ever came: the user may still open the address",
       {{0, false, false}, {5000, false, false}, {60000, false, false}}},
      {"the last page goes: the grace counts from the first sample without it",
       {{0, true, false}, {1000, false, false}, {5999, false, false}, {6000, false, true}}},
      {"a page that comes back within the grace keeps the host",
       {{0, true, false}, {1000, false, false}, {5000, true, false}, {9000, false, false},
        {13999, false, false}, {14000, false, true}}},
      {"pages that stay keep it however long",
       {{0, true, false}, {100000, true, false}, {200000, true, false}}},
      {"a page that comes late is watched from then on",
       {{0, false, false}, {30000, true, false}, {31000, false, false}, {36000, false, true}}},
  };
  // Each run gets its own watch, so the cases share no state.
  for (const SampleRun& c : cases) expectAnswers(c, grace);
}

// The wait counts from the first sample, not from zero: a first sample at 1000 with a 60000 ms
// wait ends the host at 61000.
TEST(LastPageWatch, AHostStartedForAPageEndsWhenNoneCame) {
  const milliseconds grace{5000};
  const milliseconds firstPageWait{60000};
  const SampleRun cases[] = {
      {"no page came within the wait, counted from the first sample",
       {{1000, false, false}, {60999, false, false}, {61000, false, true}}},
      {"a page that came in time: only the grace counts from then on",
       {{0, false, false}, {59000, true, false}, {61000, true, false}, {70000, false, false},
        {75000, false, true}}},
      {"a page that came and went at once still had the grace",
       {{0, true, false}, {1, false, false}, {4000, false, false}, {5001, false, true}}},
  };
  for (const SampleRun& c : cases) expectAnswers(c, grace, firstPageWait);
}

}  // namespace
}  // namespace lumorel
