// The heap the plug-in's heap calls are routed to, which checks each of them: every block
// lies between guard bytes (a header before it, a tail after it), the live blocks are kept in
// a table of the host's, and a freed block waits in a quarantine before its memory is used
// again, so that a second free of it is recognised. The blocks live in pages of their own,
// apart from the host's heap; the table and the quarantine live in the host's heap, out of the
// reach of a write past a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

/// Where the checked heap takes its memory: runs of whole pages, zero-filled and writable, that
/// no other heap uses.
class PageSource {
 public:
  virtual ~PageSource() = default;
  /// bytes (a multiple of 64 KiB) of fresh pages, or null when there are none.
  virtual void* takePages(std::size_t bytes) = 0;
  /// Gives back pages that takePages gave.
  virtual void returnPages(void* pages, std::size_t bytes) = 0;
  /// Whether the source has guarded pages: then every block (up to 16,384 at a time) gets
  /// pages of its own and ends at a page that faults when touched, so that a write far past it
  /// is found as it is made.
  virtual bool guards() const { return false; }
  /// bytes (a multiple of kPageBytes) of fresh pages, zero-filled and writable, followed by a
  /// page that faults when touched (a guard page); null when there are none.
  virtual void* takeGuarded(std::size_t) { return nullptr; }
  /// Gives back pages that takeGuarded gave.
  virtual void returnGuarded(void*, std::size_t) {}
  /// The size of a page.
  static constexpr std::size_t kPageBytes = 4096;
};

/// A misuse of the heap, as the checked heap finds it.
enum class HeapMisuse {
  NONE,
  DOUBLE_FREE,         ///< a block freed again while it waits in the quarantine
  FREED_BLOCK,         ///< a block resized or measured after it was freed
  NOT_A_BLOCK,         ///< a pointer that is no live block of the heap
  WRITE_PAST_END,      ///< the guard after a block changed
  WRITE_BEFORE_START,  ///< the guard before a block changed
  WRITE_AFTER_FREE,    ///< a freed block's bytes changed in the quarantine
};

/// What the checked heap found wrong, and the block it concerns.
struct HeapProblem {
  HeapMisuse misuse = HeapMisuse::NONE;
  const char* call = nullptr;  ///< the heap call that found it; null for a sweep
  uint32_t calledAt = 0;       ///< where the plug-in made that call
  uint32_t pointer = 0;        ///< the pointer that call was given
  bool inBlock = false;        ///< NOT_A_BLOCK: the pointer lies inside a block (freed or not)
  bool blockFreed = false;     ///< that block is freed
  uint32_t blockAddress = 0;   ///< the block concerned
  uint32_t blockSize = 0;
  uint32_t allocatedAt = 0;  ///< where the block was allocated
  uint32_t freedAt = 0;      ///< where it was freed, 0 while it is live
  uint32_t damaged = 0;      ///< WRITE_PAST_END, WRITE_BEFORE_START: how many guard bytes changed
  uint32_t writtenAt = 0;    ///< WRITE_PAST_END found at the write: the writing instruction
  uint32_t pastEnd = 0;      ///< and how far past the block's end it wrote
  bool atUnload = false;     ///< found by a sweep as the plug-in was unloaded

  /// True when there is a problem.
  explicit operator bool() const { return misuse != HeapMisuse::NONE; }
};

/// The blocks allocated at one place and never freed.
struct LeakSite {
  uint32_t site;
  uint32_t blocks;
  uint64_t bytes;
};

/// Every block still live: how many, their bytes, and per allocation site, the most bytes first.
struct HeapLeaks {
  uint32_t blocks = 0;
  uint64_t bytes = 0;
  std::vector<LeakSite> sites;
};

/// The checked heap. Not synchronised: its user holds one lock around every call.
class CheckedHeap {
 public:
  /// Guard bytes before each block.
  static constexpr std::size_t kHeaderBytes = 16;
  /// Guard bytes after each block at least.
  static constexpr std::size_t kTailBytes = 16;
  /// Of the guard after a block, the bytes a sweep checks (a free checks all of it).
  static constexpr std::size_t kSweptTailBytes = 64;
  /// A guard byte.
  static constexpr uint8_t kGuardByte = 0xFD;
  /// How many bytes of freed blocks the quarantine keeps by default (the last one freed it
  /// keeps whatever its size).
  static constexpr std::size_t kQuarantineBytes = 4u << 20;

  explicit CheckedHeap(PageSource& pages, std::size_t quarantineBytes = kQuarantineBytes);
  ~CheckedHeap();
  CheckedHeap(const CheckedHeap&) = delete;
  CheckedHeap& operator=(const CheckedHeap&) = delete;

  /// A block of size bytes (16-byte aligned; a distinct one for 0) allocated at site, its
  /// bytes zero when zeroed; null when memory runs out.
  void* allocate(std::size_t size, uint32_t site, bool zeroed = false);
  /// Frees a block: its guards checked, then it joins the quarantine; the problem found, if any.
  HeapProblem release(void* block, const char* call, uint32_t site);
  /// Resizes a block as realloc does: a new block with the old bytes, the old one freed;
  /// resized is null (and the old block kept) when memory runs out. With inPlaceOnly the block
  /// stays where it is, and resized is null when it cannot hold size bytes.
  HeapProblem resize(void* block, std::size_t size, const char* call, uint32_t site, void*& resized,
                     bool inPlaceOnly = false);
  /// The size of a live block.
  HeapProblem sizeOf(const void* block, const char* call, uint32_t site, std::size_t& size);
  /// Whether an address lies in the heap's pages.
  bool owns(const void* address) const;
  /// A write at address in the guard page after a block: the block it ran past, written at
  /// writtenAt; no problem when address lies in no guard page of the heap's.
  HeapProblem pastGuard(uintptr_t address, uint32_t writtenAt) const;
  /// Checks the guards of every live block; the first problem found.
  HeapProblem sweep() const;
  /// Checks the whole quarantine: a freed block that changed.
  HeapProblem sweepFreed() const;
  /// The number of live blocks.
  std::size_t liveBlocks() const { return live_.size(); }
  /// The blocks still live, by site.
  HeapLeaks leaks() const;
  /// The allocations asked for so far (a realloc that moves a block is one), failed ones too.
  uint64_t allocations() const { return allocations_; }
  /// Makes the number-th allocation from now on (1: the next) answer null, as when memory runs
  /// out; 0 fails none.
  void failAllocation(uint64_t number) { failing_ = number == 0 ? 0 : allocations_ + number; }

 private:
  struct Block {
    uint32_t size;
    uint32_t capacity;  // the bytes from the block's start to the end of its memory
    uint32_t allocatedAt;
    uint32_t freedAt;
    int sizeClass;      // -1: a run of pages of its own; -2: guarded pages of its own
    uint32_t checksum;  // of a freed block's bytes, which it keeps as the plug-in left them
  };

  // The memory a block takes, its guards (and guard page) included.
  static std::size_t footprint(const Block& block);
  // The problem named after the block at address: where it lies, its size and sites.
  static void nameBlock(HeapProblem& problem, uintptr_t address, const Block& block);
  uintptr_t takeRun(std::size_t bytes, bool guarded = false);
  uintptr_t take(std::size_t size, int& sizeClass, uint32_t& capacity);
  void recycle(uintptr_t address, const Block& block);
  HeapProblem checkLive(uintptr_t address, const Block& block, bool wholeTail) const;
  HeapProblem findLive(const void* block, const char* call, uint32_t site, bool freeing,
                       std::map<uintptr_t, Block>::iterator& found);
  // The live block a call was handed, found and its guards checked (all of its tail, or as
  // much as a sweep checks); a problem carries the call, its site and the pointer.
  HeapProblem checkedLive(const void* block, const char* call, uint32_t site, bool freeing,
                          bool wholeTail, std::map<uintptr_t, Block>::iterator& found);
  // The problem with the call that found it, its site and the pointer it was handed.
  static HeapProblem stamped(HeapProblem problem, const char* call, uint32_t site,
                             const void* block);
  HeapProblem quarantine(uintptr_t address, Block block);
  HeapProblem checkFreed(uintptr_t address, const Block& block) const;

  PageSource& pages_;
  std::size_t quarantineLimit_;
  std::size_t quarantined_ = 0;               // bytes in the quarantine
  std::map<uintptr_t, std::size_t> runs_;     // the pages taken, by start: their bytes
  std::map<uintptr_t, std::size_t> guarded_;  // the same of guarded pages
  std::vector<uintptr_t> free_[12];           // free memory of each size class
  uintptr_t slab_ = 0;                        // the slab small blocks are carved from
  std::size_t slabLeft_ = 0;
  std::map<uintptr_t, Block> live_;
  std::map<uintptr_t, Block> freed_;
  std::deque<uintptr_t> freedOrder_;
  uint64_t allocations_ = 0;
  uint64_t failing_ = 0;  // the count of the allocation that fails; 0 for none
};

/// An address as a report names it: module+0xoffset, or the bare address.
using PlaceOf = std::function<std::string(uint32_t)>;
/// A problem as the report's words after the plug-in's name: "freed a block twice: ...".
std::string describeHeapProblem(const HeapProblem& problem, const PlaceOf& place);
/// The leak as the report's words after the plug-in's name: "still held 3 blocks ...".
std::string describeLeaks(const HeapLeaks& leaks, const PlaceOf& place);
