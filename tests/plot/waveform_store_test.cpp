// The paged sample store: pages move to a private scratch file when memory
// is short, and a run stored that way gives the same curves as one kept in
// memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "plot/waveform_store.h"
#include "run_fixture.h"

namespace {

using kv::WaveformStore;

// Forces "memory is short" for the duration of a test.
struct ShortMemory {
  uint64_t saved = kv::StorePageMemoryReserve();
  ShortMemory() { kv::SetStorePageMemoryReserve(~uint64_t(0)); }
  ~ShortMemory() { kv::SetStorePageMemoryReserve(saved); }
};

TEST(WaveformStore, PagesBoundariesInMemory) {
  WaveformStore s;
  s.Allocate(3);
  s.Reset();
  for (int i = 0; i < 3000; ++i) {
    s.Put(1, i, i * 0.5);
    s.Put(2, i, -i);
  }
  EXPECT_FALSE(s.paging());
  EXPECT_EQ(s.Get(1, 1023), 1023 * 0.5);
  EXPECT_EQ(s.Get(1, 1024), 1024 * 0.5);
  EXPECT_EQ(s.Get(2, 2999), -2999);
}

TEST(WaveformStore, ShortMemoryPagesToAPrivateScratchFile) {
  ShortMemory shortMemory;
  WaveformStore s;
  s.Allocate(2);
  s.Reset();
  for (int i = 0; i < 3 * kv::kSamplesPerPage + 10; ++i) s.Put(1, i, 1.0 / (i + 1));
  ASSERT_TRUE(s.paging());
  ASSERT_FALSE(s.scratchPath().empty());
  // Page 0 lies at offset 0, page 1 at columns x 8192 bytes: after three
  // full pages the file holds them all.
  struct stat file = {};
  ASSERT_EQ(::stat(s.scratchPath().c_str(), &file), 0);
  EXPECT_EQ(file.st_size, 3 * 2 * 8192);
  // The file and its folder belong to this user alone.
  EXPECT_EQ(file.st_mode & 077, 0u);
  struct stat folder = {};
  const std::string dir = s.scratchPath().substr(0, s.scratchPath().rfind('/'));
  ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 077, 0u);
  // Reading an earlier page back reloads it (after writing the current one).
  EXPECT_EQ(s.Get(1, 5), 1.0 / 6);
  EXPECT_EQ(s.Get(1, 3 * kv::kSamplesPerPage + 9), 1.0 / (3 * kv::kSamplesPerPage + 10));
  EXPECT_EQ(s.Get(1, 2000), 1.0 / 2001);
  const std::string path = s.scratchPath();
  s.Free();
  EXPECT_NE(::stat(path.c_str(), &file), 0);
  EXPECT_NE(::stat(dir.c_str(), &folder), 0);
}

// A transient of several thousand points, once in memory and once paged to
// the scratch file: the same curve, sample for sample.
TEST(WaveformStore, PagedRunGivesTheSameCurves) {
  const char* deck =
      "rc ringing\nV1 in 0 SIN(0 1 10k)\nR1 in a 100\nL1 a b 1m\nC1 b 0 1u\n.tran 1u 3m 0 0.5u\n"
      ".plot tran v(b) i(L1)\n.end\n";
  const auto inMemory = kvtest::RunDeck(deck, 0);
  ASSERT_EQ(inMemory.code, 0) << inMemory.messages;
  ASSERT_GT(inMemory.X().size(), 4u * kv::kSamplesPerPage);
  ShortMemory shortMemory;
  const auto paged = kvtest::RunDeck(deck, 0);
  ASSERT_EQ(paged.code, 0) << paged.messages;
  ASSERT_EQ(paged.curves.size(), inMemory.curves.size());
  for (size_t c = 0; c < paged.curves.size(); ++c) {
    EXPECT_EQ(paged.X(c), inMemory.X(c));
    EXPECT_EQ(paged.Y(c), inMemory.Y(c));
  }
  EXPECT_EQ(paged.numericOutput, inMemory.numericOutput);
}

}  // namespace
