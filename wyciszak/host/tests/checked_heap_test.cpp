// The checked heap: each misuse found and named with its block, blocks that are used well left
// alone, memory used again once freed, and the reports' words.
#include "wyciszak/host/child/checked_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// Pages from the test's own heap, each run counted until it is given back; after a countdown
// of takes, a take fails.
class CountedPages : public PageSource {
 public:
  void* takePages(std::size_t bytes) override {
    EXPECT_EQ(bytes % (64 * 1024), 0u);
    if (failAfter_ == 0) return nullptr;
    if (failAfter_ > 0) --failAfter_;
    // Aligned by hand: the Windows runtime has no aligned_alloc.
    char* memory = static_cast<char*>(std::calloc(bytes + 64 * 1024, 1));
    void* pages = memory + (64 * 1024 - reinterpret_cast<uintptr_t>(memory) % (64 * 1024));
    runs_[pages] = {bytes, memory};
    ++taken_;
    return pages;
  }
  void returnPages(void* pages, std::size_t bytes) override {
    auto run = runs_.find(pages);
    ASSERT_NE(run, runs_.end());
    EXPECT_EQ(run->second.bytes, bytes);
    std::free(run->second.memory);
    runs_.erase(run);
  }
  ~CountedPages() override { EXPECT_TRUE(runs_.empty()); }
  /// Takes after which every take fails; -1 for none.
  void failAfter(int takes) { failAfter_ = takes; }
  std::size_t outstanding() const { return runs_.size(); }
  int taken() const { return taken_; }

 private:
  struct Run {
    std::size_t bytes;
    char* memory;
  };
  std::map<void*, Run> runs_;
  int failAfter_ = -1;
  int taken_ = 0;
};

constexpr uint32_t kAllocatedAt = 0x1000;
constexpr uint32_t kFreedAt = 0x2000;
constexpr uint32_t kCalledAt = 0x3000;

uint32_t word(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

char* allocate(CheckedHeap& heap, std::size_t size) {
  return static_cast<char*>(heap.allocate(size, kAllocatedAt));
}

// Each misuse: what the plug-in does to a 16-byte block (and maybe a second one right after
// it), and what the heap says, about which block.
TEST(CheckedHeap, FindsEachMisuseWithItsBlock) {
  struct Case {
    const char* name;
    std::function<HeapProblem(CheckedHeap&, char* block, char* next)> misuse;
    HeapMisuse found;
    bool aboutNext;     // the problem is the second block's
    bool byCall;        // found by the call (rather than a sweep)
    uint32_t damaged;   // guard bytes changed, when a write
    int32_t pointedAt;  // the pointer handed, from the block's start; kNone when none
  };
  constexpr int32_t kNone = 0x7FFFFFFF;
  const Case cases[] = {
      {"free twice",
       [](CheckedHeap& heap, char* block, char*) {
         EXPECT_FALSE(heap.release(block, "free", kFreedAt));
         return heap.release(block, "free", kCalledAt);
       },
       HeapMisuse::DOUBLE_FREE, false, true, 0, 0},
      {"realloc of a freed block",
       [](CheckedHeap& heap, char* block, char*) {
         EXPECT_FALSE(heap.release(block, "free", kFreedAt));
         void* resized = nullptr;
         return heap.resize(block, 8, "realloc", kCalledAt, resized);
       },
       HeapMisuse::FREED_BLOCK, false, true, 0, 0},
      {"free of a pointer 16 bytes in",
       [](CheckedHeap& heap, char* block, char*) {
         return heap.release(block + 16, "free", kCalledAt);
       },
       HeapMisuse::NOT_A_BLOCK, false, true, 0, 16},
      {"free of a pointer into the header",
       [](CheckedHeap& heap, char*, char* next) {
         return heap.release(next - 8, "free", kCalledAt);
       },
       HeapMisuse::NOT_A_BLOCK, true, true, 0, -8},
      {"size of a pointer 1 byte in",
       [](CheckedHeap& heap, char* block, char*) {
         std::size_t size = 0;
         return heap.sizeOf(block + 1, "HeapSize", kCalledAt, size);
       },
       HeapMisuse::NOT_A_BLOCK, false, true, 0, 1},
      {"one byte past the end, found by free",
       [](CheckedHeap& heap, char* block, char*) {
         block[16] = 0;
         return heap.release(block, "free", kCalledAt);
       },
       HeapMisuse::WRITE_PAST_END, false, true, 1, 16 - 16},
      {"64 bytes into 16, found by a sweep",
       [](CheckedHeap& heap, char* block, char*) {
         std::memset(block, 'x', 64);
         return heap.sweep();
       },
       HeapMisuse::WRITE_PAST_END, false, false, 48, kNone},
      {"64 bytes into 16, found by the next block's free",
       [](CheckedHeap& heap, char* block, char* next) {
         std::memset(block, 'x', 64);
         return heap.release(next, "free", kCalledAt);
       },
       HeapMisuse::WRITE_PAST_END, false, true, 48, kNone},
      {"far past the end, found by realloc",
       [](CheckedHeap& heap, char* block, char*) {
         block[40] = 0;
         void* resized = nullptr;
         return heap.resize(block, 100, "realloc", kCalledAt, resized);
       },
       HeapMisuse::WRITE_PAST_END, false, true, 1, 0},
      {"one byte before the start, found by a sweep",
       [](CheckedHeap& heap, char*, char* next) {
         next[-1] = 0;
         return heap.sweep();
       },
       HeapMisuse::WRITE_BEFORE_START, true, false, 1, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedPages pages;
    CheckedHeap heap(pages);
    char* block = allocate(heap, 16);
    char* next = allocate(heap, 16);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(next, nullptr);
    const HeapProblem problem = c.misuse(heap, block, next);
    EXPECT_EQ(problem.misuse, c.found);
    EXPECT_TRUE(problem.inBlock);
    EXPECT_EQ(problem.blockAddress, word(c.aboutNext ? next : block));
    EXPECT_EQ(problem.blockSize, 16u);
    EXPECT_EQ(problem.allocatedAt, kAllocatedAt);
    if (c.byCall) {
      EXPECT_NE(problem.call, nullptr);
      EXPECT_EQ(problem.calledAt, kCalledAt);
    } else {
      EXPECT_EQ(problem.call, nullptr);
    }
    if (c.damaged != 0) {
      EXPECT_EQ(problem.damaged, c.damaged);
    }
    if (c.found == HeapMisuse::DOUBLE_FREE || c.found == HeapMisuse::FREED_BLOCK) {
      EXPECT_EQ(problem.freedAt, kFreedAt);
    }
    if (c.pointedAt != kNone && c.found == HeapMisuse::NOT_A_BLOCK) {
      EXPECT_EQ(problem.pointer, word(c.aboutNext ? next : block) + c.pointedAt);
    }
  }
}

// A pointer the heap never gave, inside none of its blocks, is named without a block; so is a
// null size query. Null frees nothing and is no misuse.
TEST(CheckedHeap, PointersItNeverGave) {
  CountedPages pages;
  CheckedHeap heap(pages);
  int local = 0;
  HeapProblem problem = heap.release(&local, "HeapFree", kCalledAt);
  EXPECT_EQ(problem.misuse, HeapMisuse::NOT_A_BLOCK);
  EXPECT_FALSE(problem.inBlock);
  EXPECT_EQ(problem.pointer, word(&local));
  EXPECT_FALSE(heap.owns(&local));
  EXPECT_FALSE(heap.release(nullptr, "free", kCalledAt));
  char* block = allocate(heap, 100);
  EXPECT_TRUE(heap.owns(block));
  EXPECT_FALSE(heap.release(block, "free", kFreedAt));
}

// A freed block keeps its bytes (a second free through a freed record is one); a write to it
// is found when it leaves the quarantine, or by a sweep of the quarantine before that.
TEST(CheckedHeap, WriteAfterFree) {
  for (const bool evicted : {true, false}) {
    SCOPED_TRACE(evicted ? "evicted" : "swept");
    CountedPages pages;
    CheckedHeap heap(pages, evicted ? 64 : CheckedHeap::kQuarantineBytes);
    char* block = allocate(heap, 16);
    char* other = allocate(heap, 16);
    std::memcpy(block, "kept", 5);
    ASSERT_FALSE(heap.release(block, "free", kFreedAt));
    EXPECT_STREQ(block, "kept");
    EXPECT_FALSE(heap.sweepFreed());
    block[3] = 'x';
    block[4] = 'y';
    const HeapProblem problem =
        evicted ? heap.release(other, "free", kCalledAt) : heap.sweepFreed();
    EXPECT_EQ(problem.misuse, HeapMisuse::WRITE_AFTER_FREE);
    EXPECT_EQ(problem.blockAddress, word(block));
    EXPECT_EQ(problem.freedAt, kFreedAt);
  }
}

// Blocks used as they should be: aligned, distinct for size 0, zeroed when asked, their bytes
// kept by a resize, their size told; no sweep finds anything; every page is given back.
TEST(CheckedHeap, WellUsedBlocksPass) {
  CountedPages pages;
  {
    CheckedHeap heap(pages);
    std::vector<char*> blocks;
    for (const std::size_t size : {0u, 0u, 1u, 15u, 16u, 17u, 4000u, 65536u, 300000u}) {
      char* block = static_cast<char*>(heap.allocate(size, kAllocatedAt, true));
      ASSERT_NE(block, nullptr) << size;
      EXPECT_EQ(word(block) % 16, 0u);
      for (std::size_t index = 0; index < size; ++index) ASSERT_EQ(block[index], 0);
      std::memset(block, 'a', size);
      std::size_t told = 1234;
      EXPECT_FALSE(heap.sizeOf(block, "HeapSize", kCalledAt, told));
      EXPECT_EQ(told, size);
      for (char* earlier : blocks) EXPECT_NE(earlier, block);
      blocks.push_back(block);
    }
    EXPECT_FALSE(heap.sweep());
    void* grown = nullptr;
    ASSERT_FALSE(heap.resize(blocks[6], 100000, "realloc", kCalledAt, grown));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, blocks[6]);
    EXPECT_EQ(static_cast<char*>(grown)[3999], 'a');
    blocks[6] = static_cast<char*>(grown);
    void* same = nullptr;
    ASSERT_FALSE(heap.resize(blocks[4], 8, "HeapReAlloc", kCalledAt, same, true));
    EXPECT_EQ(same, blocks[4]);
    blocks[4][8] = 'x';  // where its guard now begins
    EXPECT_EQ(heap.sweep().misuse, HeapMisuse::WRITE_PAST_END);
    blocks[4][8] = static_cast<char>(CheckedHeap::kGuardByte);
    void* tooBig = blocks[4];
    ASSERT_FALSE(heap.resize(blocks[4], 4096, "HeapReAlloc", kCalledAt, tooBig, true));
    EXPECT_EQ(tooBig, nullptr);
    EXPECT_EQ(heap.liveBlocks(), blocks.size());
    for (char* block : blocks) EXPECT_FALSE(heap.release(block, "free", kFreedAt));
    EXPECT_EQ(heap.liveBlocks(), 0u);
    EXPECT_FALSE(heap.sweepFreed());
  }
  EXPECT_EQ(pages.outstanding(), 0u);
}

// Freed memory is used again once it leaves the quarantine: a long run of blocks takes a few
// slabs, not one per block; a block of pages of its own goes back when it leaves.
TEST(CheckedHeap, MemoryStaysFlat) {
  CountedPages pages;
  CheckedHeap heap(pages, 64 * 1024);
  for (int round = 0; round < 100000; ++round) {
    char* block = allocate(heap, 16 + round % 200);
    ASSERT_NE(block, nullptr);
    ASSERT_FALSE(heap.release(block, "free", kFreedAt));
  }
  EXPECT_LT(pages.taken(), 8);
  for (int round = 0; round < 10; ++round) {
    ASSERT_FALSE(heap.release(allocate(heap, 200000), "free", kFreedAt));
  }
  EXPECT_LT(pages.outstanding(), 6u);
}

// Out of pages, an allocation answers null and the heap stays whole: with the first, then the
// second, ... take failing, every block that was given is still checked and freed.
TEST(CheckedHeap, PagesRunningOut) {
  const std::size_t sizes[] = {16, 70000, 30000, 200000, 16, 60000, 5, 100000};
  for (int failing = 0;; ++failing) {
    SCOPED_TRACE(failing);
    CountedPages pages;
    pages.failAfter(failing);
    CheckedHeap heap(pages, 0);
    std::vector<char*> given;
    bool refused = false;
    for (const std::size_t size : sizes) {
      char* block = allocate(heap, size);
      if (block == nullptr) {
        refused = true;
        continue;
      }
      std::memset(block, 'b', size);
      given.push_back(block);
    }
    EXPECT_FALSE(heap.sweep());
    EXPECT_EQ(heap.liveBlocks(), given.size());
    for (char* block : given) EXPECT_FALSE(heap.release(block, "free", kFreedAt));
    if (!refused) break;
  }
}

// The allocation asked to fail answers null and only that one: counted from the call that arms
// it, a realloc that must move its block counted too, and the heap whole afterwards.
TEST(CheckedHeap, FailsTheAllocationAskedFor) {
  struct Case {
    uint64_t failing;  // 0: none
    int refused;       // the step that answers null, -1 for none
  };
  // Steps: malloc, malloc, realloc (moves), malloc.
  const Case cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    CountedPages pages;
    CheckedHeap heap(pages, 0);
    char* early = allocate(heap, 8);
    ASSERT_NE(early, nullptr);
    heap.failAllocation(c.failing);
    std::vector<void*> live{early};
    int refused = -1;
    for (int step = 0; step < 4; ++step) {
      void* got = nullptr;
      if (step == 2) {
        void* resized = nullptr;
        EXPECT_FALSE(heap.resize(live.back(), 4000, "realloc", kCalledAt, resized));
        if (resized != nullptr) live.back() = resized;
        got = resized;
      } else {
        got = heap.allocate(32, kAllocatedAt);
        if (got != nullptr) live.push_back(got);
      }
      if (got == nullptr) refused = step;
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(heap.allocations(), 5u);
    EXPECT_FALSE(heap.sweep());
    for (void* block : live) EXPECT_FALSE(heap.release(block, "free", kFreedAt));
    EXPECT_EQ(heap.liveBlocks(), 0u);
  }
}

// A leak is counted, summed and grouped by site, the most bytes first.
TEST(CheckedHeap, LeaksBySite) {
  CountedPages pages;
  CheckedHeap heap(pages);
  heap.allocate(16, 0x10);
  heap.allocate(40, 0x20);
  heap.allocate(8, 0x10);
  ASSERT_FALSE(heap.release(heap.allocate(1000, 0x30), "free", kFreedAt));
  const HeapLeaks leaks = heap.leaks();
  EXPECT_EQ(leaks.blocks, 3u);
  EXPECT_EQ(leaks.bytes, 64u);
  ASSERT_EQ(leaks.sites.size(), 2u);
  EXPECT_EQ(leaks.sites[0].site, 0x20u);
  EXPECT_EQ(leaks.sites[0].bytes, 40u);
  EXPECT_EQ(leaks.sites[1].site, 0x10u);
  EXPECT_EQ(leaks.sites[1].blocks, 2u);
  EXPECT_EQ(leaks.sites[1].bytes, 24u);
  EXPECT_EQ(CheckedHeap(pages).leaks().blocks, 0u);
}

std::string place(uint32_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "bad.dll+0x%lx", static_cast<unsigned long>(address));
  return text;
}

HeapProblem problemOf(HeapMisuse misuse, const char* call) {
  HeapProblem problem;
  problem.misuse = misuse;
  problem.call = call;
  problem.calledAt = 0x1234;
  problem.pointer = 0x00A10010;
  problem.inBlock = true;
  problem.blockAddress = 0x00A10000;
  problem.blockSize = 16;
  problem.allocatedAt = 0x1200;
  return problem;
}

// Each problem in the words of the report: the kind, the call and its site, the block and
// where it was allocated (and freed).
TEST(CheckedHeap, ProblemsInWords) {
  HeapProblem twice = problemOf(HeapMisuse::DOUBLE_FREE, "free");
  twice.freedAt = 0x1220;
  HeapProblem measured = twice;
  measured.misuse = HeapMisuse::FREED_BLOCK;
  measured.call = "HeapSize";
  HeapProblem nowhere = problemOf(HeapMisuse::NOT_A_BLOCK, "HeapFree");
  nowhere.inBlock = false;
  nowhere.pointer = 0x12345678;
  HeapProblem before = problemOf(HeapMisuse::NOT_A_BLOCK, "free");
  before.pointer = 0x00A0FFF8;
  HeapProblem swept = problemOf(HeapMisuse::WRITE_PAST_END, nullptr);
  swept.damaged = 48;
  HeapProblem underrun = problemOf(HeapMisuse::WRITE_BEFORE_START, "realloc");
  underrun.damaged = 1;
  HeapProblem atUnload = problemOf(HeapMisuse::WRITE_AFTER_FREE, nullptr);
  atUnload.freedAt = 0x1220;
  atUnload.atUnload = true;
  HeapProblem afterFree = problemOf(HeapMisuse::WRITE_AFTER_FREE, "free");
  afterFree.freedAt = 0x1220;
  HeapProblem atTheWrite = problemOf(HeapMisuse::WRITE_PAST_END, nullptr);
  atTheWrite.writtenAt = 0x1250;
  atTheWrite.pastEnd = 200;
  struct Case {
    HeapProblem problem;
    const char* words;
  };
  const Case cases[] = {
      {twice,
       "freed a block twice: the 16-byte block allocated at bad.dll+0x1200 and freed at "
       "bad.dll+0x1220, freed again by free at bad.dll+0x1234"},
      {measured,
       "used a block after freeing it: the 16-byte block allocated at bad.dll+0x1200 and freed "
       "at bad.dll+0x1220, handed to HeapSize at bad.dll+0x1234"},
      {problemOf(HeapMisuse::NOT_A_BLOCK, "free"),
       "handed free 0x00A10010, which is no block of its heap (16 bytes into the 16-byte block "
       "allocated at bad.dll+0x1200), at bad.dll+0x1234"},
      {before,
       "handed free 0x00A0FFF8, which is no block of its heap (8 bytes before the 16-byte block "
       "allocated at bad.dll+0x1200), at bad.dll+0x1234"},
      {nowhere, "handed HeapFree 0x12345678, which is no block of its heap, at bad.dll+0x1234"},
      {swept,
       "wrote past the end of the 16-byte block allocated at bad.dll+0x1200 (48 bytes of its "
       "guard changed), found as the call into it returned"},
      {atTheWrite,
       "wrote past the end of the 16-byte block allocated at bad.dll+0x1200 (200 bytes past "
       "it), found at the write at bad.dll+0x1250"},
      {underrun,
       "wrote before the start of the 16-byte block allocated at bad.dll+0x1200 (1 byte of its "
       "guard changed), found by realloc at bad.dll+0x1234"},
      {afterFree,
       "wrote to the 16-byte block allocated at bad.dll+0x1200 after it was freed at "
       "bad.dll+0x1220, found by free at bad.dll+0x1234"},
      {atUnload,
       "wrote to the 16-byte block allocated at bad.dll+0x1200 after it was freed at "
       "bad.dll+0x1220, found as it was unloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(describeHeapProblem(c.problem, &place), c.words);
  }
}

// Guarded pages: the source hands out runs it counts, and says where each one's guard page
// begins (a real one faults; these are plain memory).
class GuardedPages : public CountedPages {
 public:
  bool guards() const override { return true; }
  void* takeGuarded(std::size_t bytes) override {
    EXPECT_EQ(bytes % kPageBytes, 0u);
    void* run = takePages((bytes + kPageBytes + 0xFFFF) / 0x10000 * 0x10000);
    guarded_[run] = bytes;
    return run;
  }
  void returnGuarded(void* pages, std::size_t bytes) override {
    ASSERT_EQ(guarded_[pages], bytes);
    returnPages(pages, (bytes + kPageBytes + 0xFFFF) / 0x10000 * 0x10000);
    guarded_.erase(pages);
  }

 private:
  std::map<void*, std::size_t> guarded_;
};

// With guarded pages every block ends its own pages, its tail guard just before the guard
// page; a write into a guard page names the block it ran past, live or freed, and how far
// past; an address in no guard page, or inside a block's pages, names none.
TEST(CheckedHeap, GuardPageAfterEachBlock) {
  GuardedPages pages;
  {
    CheckedHeap heap(pages);
    char* small = allocate(heap, 16);
    char* large = allocate(heap, 5000);
    char* freed = allocate(heap, 3);
    const auto guardOf = [](const char* block, std::size_t size) {
      const std::size_t rounded = (size + 15) / 16 * 16 + CheckedHeap::kTailBytes;
      return reinterpret_cast<uintptr_t>(block) + rounded;
    };
    for (auto [block, size] : {std::pair<char*, std::size_t>{small, 16}, {large, 5000}}) {
      EXPECT_EQ(guardOf(block, size) % PageSource::kPageBytes, 0u) << size;
    }
    EXPECT_FALSE(heap.release(freed, "free", kFreedAt));
    struct Case {
      const char* name;
      uintptr_t address;
      const char* block;
      uint32_t pastEnd;
    };
    const Case cases[] = {
        {"200 bytes past a 16-byte block", reinterpret_cast<uintptr_t>(small) + 216, small, 200},
        {"the guard page's first byte", guardOf(large, 5000), large, 5008 + 16 - 5000},
        {"past a freed block", guardOf(freed, 3) + 8, freed, 16 + 16 - 3 + 8},
        {"inside a block's tail", reinterpret_cast<uintptr_t>(small) + 20, nullptr, 0},
        {"beyond the guard page", guardOf(small, 16) + PageSource::kPageBytes, nullptr, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const HeapProblem problem = heap.pastGuard(c.address, kCalledAt);
      if (c.block == nullptr) {
        EXPECT_FALSE(problem);
        continue;
      }
      EXPECT_EQ(problem.misuse, HeapMisuse::WRITE_PAST_END);
      EXPECT_EQ(problem.blockAddress, word(c.block));
      EXPECT_EQ(problem.blockFreed, c.block == freed);
      EXPECT_EQ(problem.pastEnd, c.pastEnd);
      EXPECT_EQ(problem.writtenAt, kCalledAt);
    }
    // A write just past the end is still the tail guard's to find.
    small[16] = 'x';
    EXPECT_EQ(heap.release(small, "free", kCalledAt).damaged, 1u);
    EXPECT_FALSE(heap.release(large, "free", kCalledAt));
  }
  EXPECT_EQ(pages.outstanding(), 0u);
}

// A leak in words: the totals, then each site, at most five, and how many more there are.
TEST(CheckedHeap, LeaksInWords) {
  HeapLeaks leaks;
  leaks.blocks = 3;
  leaks.bytes = 80;
  leaks.sites = {{0x1300, 1, 40}, {0x1200, 2, 40}};
  EXPECT_EQ(describeLeaks(leaks, &place),
            "still held 3 blocks (80 bytes) when it was unloaded: 40 bytes in 1 block allocated "
            "at bad.dll+0x1300, 40 bytes in 2 blocks allocated at bad.dll+0x1200");
  HeapLeaks many;
  many.blocks = 7;
  many.bytes = 7;
  for (uint32_t site = 1; site <= 7; ++site) many.sites.push_back({site, 1, 1});
  EXPECT_EQ(describeLeaks(many, &place),
            "still held 7 blocks (7 bytes) when it was unloaded: 1 byte in 1 block allocated at "
            "bad.dll+0x1, 1 byte in 1 block allocated at bad.dll+0x2, 1 byte in 1 block "
            "allocated at bad.dll+0x3, 1 byte in 1 block allocated at bad.dll+0x4, 1 byte in 1 "
            "block allocated at bad.dll+0x5, and 2 sites more");
}

}  // namespace
