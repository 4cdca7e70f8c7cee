/*
 * Implements shouldEnd: the first call fixes when the first-page wait counts from, and only the
 * first sample without a page starts the grace.
 */
#include "host/last_page_watch.h"

namespace lumorel {

bool LastPageWatch::shouldEnd(bool alive, TimePoint now) {
  if (!firstSample_) firstSample_ = now;
  if (alive) {
    seenAlive_ = true;
    goneSince_.reset();
    return false;
  }
  if (!seenAlive_) return firstPageWait_ && now - *firstSample_ >= *firstPageWait_;
  if (!goneSince_) goneSince_ = now;
  return now - *goneSince_ >= grace_;
}

}  // namespace lumorel
