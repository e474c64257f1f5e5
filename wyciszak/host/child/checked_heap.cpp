#include "wyciszak/host/child/checked_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "wyciszak/host/verdict/hex_word.h"

namespace {

// Small blocks are carved from slabs of this size; a block of more than the largest class
// (header and tail included) gets pages of its own.
constexpr std::size_t kSlabBytes = 256 * 1024;
constexpr std::size_t kPageRun = 64 * 1024;
constexpr std::size_t kSmallestClass = 32;
constexpr int kClasses = 12;  // 32 bytes to 64 KiB
constexpr std::size_t kLargest = 0x7FF00000;
// Blocks with a guard page each (8 KiB of address space or more, live or in the quarantine)
// at most; the blocks beyond take slabs, as without guard pages, so that a plug-in that holds
// many blocks does not run the process out of address space.
constexpr std::size_t kGuardedRuns = 16384;
// Of the sites of a leak, the ones a report lists.
constexpr std::size_t kListedSites = 5;

// The bytes in [begin, begin + count) that differ from expected.
uint32_t changed(uintptr_t begin, std::size_t count, uint8_t expected) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(begin);
  uint32_t found = 0;
  for (std::size_t index = 0; index < count; ++index) found += bytes[index] != expected ? 1 : 0;
  return found;
}

// A checksum of count bytes that any change of one word changes.
uint32_t checksum(uintptr_t begin, std::size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(begin);
  uint32_t sum = 0;
  std::size_t index = 0;
  for (; index + 4 <= count; index += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + index, 4);
    sum = sum * 31 + word;
  }
  for (; index < count; ++index) sum = sum * 31 + bytes[index];
  return sum;
}

uint8_t* at(uintptr_t address) { return reinterpret_cast<uint8_t*>(address); }

std::string counted(uint64_t number, const char* one, const char* many) {
  return std::to_string(number) + ' ' + (number == 1 ? one : many);
}

}  // namespace

CheckedHeap::CheckedHeap(PageSource& pages, std::size_t quarantineBytes)
    : pages_(pages), quarantineLimit_(quarantineBytes) {}

CheckedHeap::~CheckedHeap() {
  for (const auto& run : runs_) pages_.returnPages(reinterpret_cast<void*>(run.first), run.second);
  for (const auto& run : guarded_) {
    pages_.returnGuarded(reinterpret_cast<void*>(run.first), run.second);
  }
}

std::size_t CheckedHeap::footprint(const Block& block) {
  constexpr std::size_t kPage = PageSource::kPageBytes;
  if (block.sizeClass != -2) return block.capacity + kHeaderBytes;
  return (kHeaderBytes + block.capacity + kPage - 1) / kPage * kPage + kPage;
}

void CheckedHeap::nameBlock(HeapProblem& problem, uintptr_t address, const Block& block) {
  problem.inBlock = true;
  problem.blockAddress = static_cast<uint32_t>(address);
  problem.blockSize = block.size;
  problem.allocatedAt = block.allocatedAt;
  problem.freedAt = block.freedAt;
}

// Pages taken (guarded or not) and kept in runs_ or guarded_, to be given back at the end; 0
// when either fails.
uintptr_t CheckedHeap::takeRun(std::size_t bytes, bool guarded) {
  void* run = guarded ? pages_.takeGuarded(bytes) : pages_.takePages(bytes);
  if (run == nullptr) return 0;
  try {
    (guarded ? guarded_ : runs_).emplace(reinterpret_cast<uintptr_t>(run), bytes);
  } catch (const std::bad_alloc&) {
    if (guarded) {
      pages_.returnGuarded(run, bytes);
    } else {
      pages_.returnPages(run, bytes);
    }
    return 0;
  }
  return reinterpret_cast<uintptr_t>(run);
}

uintptr_t CheckedHeap::take(std::size_t size, int& sizeClass, uint32_t& capacity) {
  if (pages_.guards() && guarded_.size() < kGuardedRuns) {
    // The block ends where its pages end, but for its tail: the size rounded up to 16 bytes,
    // and kTailBytes more, so that a write just past it changes its guard and one further on
    // meets the guard page.
    constexpr std::size_t kPage = PageSource::kPageBytes;
    const std::size_t rounded = (size + 15) / 16 * 16 + kTailBytes;
    const std::size_t bytes = (kHeaderBytes + rounded + kPage - 1) / kPage * kPage;
    const uintptr_t run = takeRun(bytes, true);
    if (run == 0) return 0;
    sizeClass = -2;
    capacity = static_cast<uint32_t>(rounded);
    return run + bytes - rounded - kHeaderBytes;
  }
  const std::size_t needed = kHeaderBytes + size + kTailBytes;
  std::size_t bytes = kSmallestClass;
  sizeClass = 0;
  while (bytes < needed && sizeClass < kClasses - 1) {
    bytes *= 2;
    ++sizeClass;
  }
  uintptr_t start = 0;
  if (bytes >= needed) {
    if (!free_[sizeClass].empty()) {
      start = free_[sizeClass].back();
      free_[sizeClass].pop_back();
    } else {
      if (slabLeft_ < bytes) {
        const uintptr_t slab = takeRun(kSlabBytes);
        if (slab == 0) return 0;
        slab_ = slab;
        slabLeft_ = kSlabBytes;
      }
      start = slab_;
      slab_ += bytes;
      slabLeft_ -= bytes;
    }
  } else {
    sizeClass = -1;
    bytes = (needed + kPageRun - 1) / kPageRun * kPageRun;
    start = takeRun(bytes);
    if (start == 0) return 0;
  }
  capacity = static_cast<uint32_t>(bytes - kHeaderBytes);
  return start;
}

void CheckedHeap::recycle(uintptr_t address, const Block& block) {
  const uintptr_t start = address - kHeaderBytes;
  if (block.sizeClass == -2) {
    auto run = guarded_.upper_bound(address);
    --run;  // the run the block ends
    pages_.returnGuarded(reinterpret_cast<void*>(run->first), run->second);
    guarded_.erase(run);
    return;
  }
  if (block.sizeClass < 0) {
    pages_.returnPages(reinterpret_cast<void*>(start), block.capacity + kHeaderBytes);
    runs_.erase(start);
    return;
  }
  try {
    free_[block.sizeClass].push_back(start);
  } catch (const std::bad_alloc&) {
    // The memory stays unused.
  }
}

void* CheckedHeap::allocate(std::size_t size, uint32_t site, bool zeroed) {
  if (++allocations_ == failing_ || size > kLargest) return nullptr;
  int sizeClass = 0;
  uint32_t capacity = 0;
  const uintptr_t start = take(size, sizeClass, capacity);
  if (start == 0) return nullptr;
  const uintptr_t address = start + kHeaderBytes;
  const Block block{static_cast<uint32_t>(size), capacity, site, 0, sizeClass, 0};
  try {
    live_.emplace(address, block);
  } catch (const std::bad_alloc&) {
    recycle(address, block);
    return nullptr;
  }
  std::memset(at(start), kGuardByte, kHeaderBytes);
  if (zeroed) std::memset(at(address), 0, size);
  std::memset(at(address + size), kGuardByte, capacity - size);
  return at(address);
}

HeapProblem CheckedHeap::checkLive(uintptr_t address, const Block& block, bool wholeTail) const {
  HeapProblem problem;
  const std::size_t tail = block.capacity - block.size;
  const uint32_t pastEnd =
      changed(address + block.size, wholeTail ? tail : std::min(tail, kSweptTailBytes), kGuardByte);
  const uint32_t beforeStart = changed(address - kHeaderBytes, kHeaderBytes, kGuardByte);
  if (pastEnd == 0 && beforeStart == 0) return problem;
  problem.misuse = pastEnd != 0 ? HeapMisuse::WRITE_PAST_END : HeapMisuse::WRITE_BEFORE_START;
  problem.damaged = pastEnd != 0 ? pastEnd : beforeStart;
  uintptr_t blamed = address;
  const Block* owner = &block;
  if (pastEnd != 0) {
    // A write that ran to the end of the block's memory goes on into the next one's header.
    auto after = live_.upper_bound(address);
    if (after != live_.end() && address + block.capacity == after->first - kHeaderBytes) {
      problem.damaged += changed(address + block.capacity, kHeaderBytes, kGuardByte);
    }
  } else {
    // A write past the end of the block just before reaches this one's header first.
    auto before = live_.lower_bound(address);
    if (before != live_.begin()) {
      --before;
      const Block& previous = before->second;
      const uint32_t previousPastEnd =
          changed(before->first + previous.size, previous.capacity - previous.size, kGuardByte);
      if (before->first + previous.capacity == address - kHeaderBytes && previousPastEnd != 0) {
        problem.misuse = HeapMisuse::WRITE_PAST_END;
        problem.damaged = previousPastEnd + beforeStart;
        blamed = before->first;
        owner = &previous;
      }
    }
  }
  nameBlock(problem, blamed, *owner);
  return problem;
}

HeapProblem CheckedHeap::findLive(const void* block, const char* call, uint32_t site, bool freeing,
                                  std::map<uintptr_t, Block>::iterator& found) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  found = live_.find(address);
  HeapProblem problem;
  if (found != live_.end()) return problem;
  problem.call = call;
  problem.calledAt = site;
  problem.pointer = static_cast<uint32_t>(address);
  problem.misuse = HeapMisuse::NOT_A_BLOCK;
  auto describe = [&](uintptr_t start, const Block& inside, bool freed) {
    nameBlock(problem, start, inside);
    problem.blockFreed = freed;
  };
  auto again = freed_.find(address);
  if (again != freed_.end()) {
    problem.misuse = freeing ? HeapMisuse::DOUBLE_FREE : HeapMisuse::FREED_BLOCK;
    describe(again->first, again->second, true);
    return problem;
  }
  // A pointer into a block, its header and tail included, is named with the block.
  for (const auto* table : {&live_, &freed_}) {
    auto next = table->upper_bound(address);
    if (next == table->begin()) continue;
    --next;
    if (address < next->first + next->second.capacity) {
      describe(next->first, next->second, table == &freed_);
      return problem;
    }
  }
  auto following = live_.lower_bound(address);
  if (following != live_.end() && following->first - address <= kHeaderBytes) {
    describe(following->first, following->second, false);
  }
  return problem;
}

HeapProblem CheckedHeap::checkFreed(uintptr_t address, const Block& block) const {
  HeapProblem problem;
  if (checksum(address, block.size) != block.checksum) {
    problem.misuse = HeapMisuse::WRITE_AFTER_FREE;
  } else {
    problem = checkLive(address, block, true);
  }
  if (problem) nameBlock(problem, address, block);
  return problem;
}

// A freed block keeps its bytes (a stale read of it still finds what the plug-in left there,
// so that a second free through a freed record is named as one); its checksum tells a write.
HeapProblem CheckedHeap::quarantine(uintptr_t address, Block block) {
  block.checksum = checksum(address, block.size);
  try {
    freed_.emplace(address, block);
    try {
      freedOrder_.push_back(address);
    } catch (const std::bad_alloc&) {
      freed_.erase(address);
      throw;
    }
  } catch (const std::bad_alloc&) {
    recycle(address, block);
    return HeapProblem();
  }
  quarantined_ += footprint(block);
  HeapProblem found;
  while (quarantined_ > quarantineLimit_ && freedOrder_.size() > 1) {
    const uintptr_t oldest = freedOrder_.front();
    freedOrder_.pop_front();
    auto entry = freed_.find(oldest);
    const Block old = entry->second;
    freed_.erase(entry);
    quarantined_ -= footprint(old);
    if (!found) found = checkFreed(oldest, old);
    recycle(oldest, old);
  }
  return found;
}

HeapProblem CheckedHeap::stamped(HeapProblem problem, const char* call, uint32_t site,
                                 const void* block) {
  if (problem) {
    problem.call = call;
    problem.calledAt = site;
    problem.pointer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
  }
  return problem;
}

HeapProblem CheckedHeap::checkedLive(const void* block, const char* call, uint32_t site,
                                     bool freeing, bool wholeTail,
                                     std::map<uintptr_t, Block>::iterator& found) {
  HeapProblem problem = findLive(block, call, site, freeing, found);
  if (!problem) problem = checkLive(found->first, found->second, wholeTail);
  return stamped(problem, call, site, block);
}

HeapProblem CheckedHeap::release(void* block, const char* call, uint32_t site) {
  if (block == nullptr) return HeapProblem();
  std::map<uintptr_t, Block>::iterator found;
  const HeapProblem problem = checkedLive(block, call, site, true, true, found);
  if (problem) return problem;
  const uintptr_t address = found->first;
  Block freed = found->second;
  freed.freedAt = site;
  live_.erase(found);
  return stamped(quarantine(address, freed), call, site, block);
}

HeapProblem CheckedHeap::resize(void* block, std::size_t size, const char* call, uint32_t site,
                                void*& resized, bool inPlaceOnly) {
  resized = nullptr;
  std::map<uintptr_t, Block>::iterator found;
  const HeapProblem problem = checkedLive(block, call, site, false, true, found);
  if (problem) return problem;
  Block& current = found->second;
  if (inPlaceOnly) {
    if (size <= current.capacity - kTailBytes) {
      std::memset(at(found->first + size), kGuardByte, current.capacity - size);
      current.size = static_cast<uint32_t>(size);
      resized = block;
    }
    return problem;
  }
  void* fresh = allocate(size, site);
  if (fresh == nullptr) return problem;
  std::memcpy(fresh, block, std::min<std::size_t>(size, current.size));
  resized = fresh;
  return release(block, call, site);
}

HeapProblem CheckedHeap::sizeOf(const void* block, const char* call, uint32_t site,
                                std::size_t& size) {
  std::map<uintptr_t, Block>::iterator found;
  const HeapProblem problem = checkedLive(block, call, site, false, false, found);
  if (!problem) size = found->second.size;
  return problem;
}

bool CheckedHeap::owns(const void* address) const {
  const auto place = reinterpret_cast<uintptr_t>(address);
  for (const auto* runs : {&runs_, &guarded_}) {
    auto run = runs->upper_bound(place);
    if (run == runs->begin()) continue;
    --run;
    if (place - run->first < run->second) return true;
  }
  return false;
}

HeapProblem CheckedHeap::pastGuard(uintptr_t address, uint32_t writtenAt) const {
  HeapProblem problem;
  auto run = guarded_.upper_bound(address);
  if (run == guarded_.begin()) return problem;
  --run;
  const uintptr_t end = run->first + run->second;
  if (address < end || address - end >= PageSource::kPageBytes) return problem;
  for (const auto* table : {&live_, &freed_}) {
    auto block = table->lower_bound(run->first);
    if (block == table->end() || block->first >= end) continue;
    problem.misuse = HeapMisuse::WRITE_PAST_END;
    nameBlock(problem, block->first, block->second);
    problem.blockFreed = table == &freed_;
    problem.writtenAt = writtenAt;
    problem.pastEnd = static_cast<uint32_t>(address - block->first - block->second.size);
    return problem;
  }
  return problem;
}

HeapProblem CheckedHeap::sweep() const {
  for (const auto& block : live_) {
    const HeapProblem problem = checkLive(block.first, block.second, false);
    if (problem) return problem;
  }
  return HeapProblem();
}

HeapProblem CheckedHeap::sweepFreed() const {
  for (const auto& block : freed_) {
    const HeapProblem problem = checkFreed(block.first, block.second);
    if (problem) return problem;
  }
  return HeapProblem();
}

HeapLeaks CheckedHeap::leaks() const {
  HeapLeaks leaks;
  std::map<uint32_t, LeakSite> sites;
  for (const auto& block : live_) {
    LeakSite& site = sites[block.second.allocatedAt];
    site.site = block.second.allocatedAt;
    ++site.blocks;
    site.bytes += block.second.size;
    ++leaks.blocks;
    leaks.bytes += block.second.size;
  }
  for (const auto& site : sites) leaks.sites.push_back(site.second);
  std::stable_sort(leaks.sites.begin(), leaks.sites.end(),
                   [](const LeakSite& a, const LeakSite& b) { return a.bytes > b.bytes; });
  return leaks;
}

std::string describeHeapProblem(const HeapProblem& problem, const PlaceOf& place) {
  const std::string call = problem.call != nullptr ? problem.call : "";
  const std::string block = "the " + std::to_string(problem.blockSize) +
                            "-byte block allocated at " + place(problem.allocatedAt);
  const std::string freed =
      problem.freedAt != 0 || problem.blockFreed ? " and freed at " + place(problem.freedAt) : "";
  const std::string found = problem.call != nullptr
                                ? "found by " + call + " at " + place(problem.calledAt)
                            : problem.atUnload ? std::string("found as it was unloaded")
                                               : std::string("found as the call into it returned");
  switch (problem.misuse) {
    case HeapMisuse::NONE:
      break;
    case HeapMisuse::DOUBLE_FREE:
      return "freed a block twice: " + block + freed + ", freed again by " + call + " at " +
             place(problem.calledAt);
    case HeapMisuse::FREED_BLOCK:
      return "used a block after freeing it: " + block + freed + ", handed to " + call + " at " +
             place(problem.calledAt);
    case HeapMisuse::NOT_A_BLOCK: {
      std::string text =
          "handed " + call + " " + hexWord(problem.pointer, 8) + ", which is no block of its heap";
      if (problem.inBlock) {
        const auto offset = static_cast<int32_t>(problem.pointer - problem.blockAddress);
        text += offset >= 0
                    ? " (" + counted(static_cast<uint32_t>(offset), "byte", "bytes") + " into "
                    : " (" + counted(static_cast<uint32_t>(-offset), "byte", "bytes") + " before ";
        text += block + freed + ")";
      }
      return text + ", at " + place(problem.calledAt);
    }
    case HeapMisuse::WRITE_PAST_END:
      if (problem.writtenAt != 0) {
        return "wrote past the end of " + block + freed + " (" +
               counted(problem.pastEnd, "byte", "bytes") + " past it), found at the write at " +
               place(problem.writtenAt);
      }
      [[fallthrough]];
    case HeapMisuse::WRITE_BEFORE_START:
      return std::string(problem.misuse == HeapMisuse::WRITE_PAST_END
                             ? "wrote past the end of "
                             : "wrote before the start of ") +
             block + freed + " (" + counted(problem.damaged, "byte", "bytes") +
             " of its guard changed), " + found;
    case HeapMisuse::WRITE_AFTER_FREE:
      return "wrote to " + block + " after it was freed at " + place(problem.freedAt) + ", " +
             found;
  }
  return "misused its heap";
}

std::string describeLeaks(const HeapLeaks& leaks, const PlaceOf& place) {
  std::string text = "still held " + counted(leaks.blocks, "block", "blocks") + " (" +
                     counted(leaks.bytes, "byte", "bytes") + ") when it was unloaded:";
  const char* separator = " ";
  for (std::size_t index = 0; index < leaks.sites.size() && index < kListedSites; ++index) {
    const LeakSite& site = leaks.sites[index];
    text += separator + counted(site.bytes, "byte", "bytes") + " in " +
            counted(site.blocks, "block", "blocks") + " allocated at " + place(site.site);
    separator = ", ";
  }
  if (leaks.sites.size() > kListedSites) {
    text += ", and " + counted(leaks.sites.size() - kListedSites, "site", "sites") + " more";
  }
  return text;
}
