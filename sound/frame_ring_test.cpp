#include "sound/frame_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace pellow {
namespace {

std::vector<int16_t> Counting(int16_t first, size_t count) {
  std::vector<int16_t> frames(count);
  std::iota(frames.begin(), frames.end(), first);
  return frames;
}

TEST(FrameRing, TakesWhatFitsAndGivesItBackInOrderAcrossTheWrap) {
  FrameRing ring(8);
  EXPECT_EQ(ring.Write(Counting(0, 5)), 5);
  std::vector<int16_t> out(4);
  EXPECT_EQ(ring.Drain(out), 4);
  EXPECT_EQ(out, Counting(0, 4));
  EXPECT_EQ(ring.Write(Counting(5, 10)), 7) << "room for 7 of 10 with 1 still queued";
  EXPECT_EQ(ring.queued_frames(), 8);
  EXPECT_EQ(ring.room_frames(), 0);
  out.assign(10, -1);
  EXPECT_EQ(ring.Drain(out), 8);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8), Counting(4, 8));
  EXPECT_EQ(ring.Drain(out), 0) << "run dry";
}

TEST(FrameRing, ADropIsEmptyAtOnceAndItsRoomFreedOnceTheReaderHasSeenIt) {
  FrameRing ring(8);
  ring.Write(Counting(0, 6));
  ring.Drop();
  EXPECT_EQ(ring.queued_frames(), 0);
  // The reader may still be copying the dropped frames: their room is not written over yet.
  EXPECT_EQ(ring.room_frames(), 2);
  EXPECT_EQ(ring.Write(Counting(100, 2)), 2);
  std::vector<int16_t> out(8, -1);
  EXPECT_EQ(ring.Drain(out), 2) << "only what was written after the drop";
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 2), Counting(100, 2));
  EXPECT_EQ(ring.room_frames(), 8);
}

// The sound thread writes while the stream's thread drains, as a run does: every frame arrives
// once, in order (ThreadSanitizer checks that the two never touch a frame at once).
TEST(FrameRing, OneWriterAndOneReaderOnTheirOwnThreads) {
  constexpr int kFrames = 200'000;
  FrameRing ring(1024);
  std::thread reader([&ring] {
    std::vector<int16_t> block(256);
    int expected = 0;
    while (expected < kFrames) {
      const int64_t got = ring.Drain(block);
      for (int64_t i = 0; i < got; ++i, ++expected) {
        ASSERT_EQ(block[static_cast<size_t>(i)], static_cast<int16_t>(expected));
      }
      if (got == 0) std::this_thread::yield();
    }
  });
  int next = 0;
  while (next < kFrames) {
    const std::vector<int16_t> chunk = Counting(static_cast<int16_t>(next), 300);
    next += static_cast<int>(
        ring.Write(std::span<const int16_t>(chunk).first(std::min(300, kFrames - next))));
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(ring.queued_frames(), 0);
}

}  // namespace
}  // namespace pellow
