/*
 * Stores columns of samples in pages, in memory while there is room and in a scratch file
 * afterwards. Put and Get both go through Address, which finds the page, writes out a changed file
 * page before leaving it and loads the one needed. All file pages share a single buffer, so a
 * pointer from Address holds only until another page is asked for. Allocate must come before any
 * access, and Reset starts a new series in the same store.
 */
#include "plot/waveform_store.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "core/messages.h"
#include "platform/memory_status.h"

namespace kv {

namespace {

uint64_t gPageMemoryReserve = 0x800000;  // 8 MiB

constexpr size_t kPageBytesPerColumn = kSamplesPerPage * sizeof(double);

}  // namespace

void SetStorePageMemoryReserve(uint64_t bytes) { gPageMemoryReserve = bytes; }
uint64_t StorePageMemoryReserve() { return gPageMemoryReserve; }

WaveformStore::~WaveformStore() { Free(); }

void WaveformStore::Allocate(int columns) {
  Free();
  columns_ = columns < 1 ? 1 : columns;
  // One buffer holds a page of every column, since a file page is read and written as a whole. If
  // it cannot be allocated, error_ stays set through Reset as well.
  bufferColumns_ = columns_;
  shared_.reset(new (std::nothrow) double[size_t(bufferColumns_) * kSamplesPerPage]);
  if (!shared_) error_ = true;
}

void WaveformStore::Reset() {
  // A new series writes its pages from the start: memory pages are kept,
  // the file pages of the last series are written again.
  current_ = -1;
  loadedFilePage_ = -1;
  highestFilePageWritten_ = -1;
  nextFilePage_ = 0;
  dirty_ = false;
  error_ = !shared_;
  for (auto& p : pages_)
    if (p.state == 1) p.state = 0;
  while (!pages_.empty() && pages_.back().state == 0) pages_.pop_back();
  if (!error_) EnsurePage(0);
}

void WaveformStore::Free() {
  pages_.clear();
  shared_.reset();
  bufferColumns_ = 0;
  current_ = -1;
  loadedFilePage_ = -1;
  highestFilePageWritten_ = -1;
  nextFilePage_ = 0;
  dirty_ = false;
  error_ = false;
  DeleteScratchFile();
}

void WaveformStore::DeleteScratchFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // The file goes before its folder because rmdir removes only an empty one.
  if (!scratchPath_.empty()) ::unlink(scratchPath_.c_str());
  if (!scratchFolder_.empty()) ::rmdir(scratchFolder_.c_str());
  scratchPath_.clear();
  scratchFolder_.clear();
}

bool WaveformStore::AllocateMemoryPage(Page& page) {
  if (nextFilePage_ != 0) return false;  // once paging began, every page is a file page
  platform::MemoryStatus status;
  // Memory is refused once the available commit is at or below the reserve: with the initial 8
  // MiB, exactly 8 MiB available already means a file page. If the status cannot be read, the
  // allocation is simply tried.
  if (platform::GetMemoryStatus(status) && status.availableCommit <= gPageMemoryReserve) return false;
  page.memory.reset(new (std::nothrow) double[size_t(columns_) * kSamplesPerPage]);
  if (!page.memory) return false;
  page.state = 3;
  return true;
}

bool WaveformStore::EnsurePage(int p) {
  if (error_) {
    current_ = -1;
    return false;
  }
  // Creates every page up to p in order, so file pages get consecutive numbers even when the
  // caller skips ahead.
  while (int(pages_.size()) <= p) {
    pages_.emplace_back();
    Page& page = pages_.back();
    if (!AllocateMemoryPage(page)) {
      page.state = 1;
      page.filePage = nextFilePage_++;
    }
  }
  Page& page = pages_[size_t(p)];
  if (page.state == 0) {
    if (!AllocateMemoryPage(page)) {
      page.state = 1;
      page.filePage = nextFilePage_++;
    }
  }
  return true;
}

// The scratch file lives in a folder of its own that only this user can
// enter, under a name no other process chose: nothing outside can place a
// link or a file where the store writes.
bool WaveformStore::OpenScratchFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kirvane-XXXXXX";
  if (!::mkdtemp(folder.data())) return false;
  // mkstemp replaces the X characters in place, so path then holds the real name.
  std::string path = folder + "/graph7-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    ::rmdir(folder.c_str());
    return false;
  }
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
    return false;
  }
  scratchFolder_ = folder;
  scratchPath_ = path;
  return true;
}

bool WaveformStore::WriteFilePage(const Page& page) {
  if (!file_ && !OpenScratchFile()) {
    ReportMessage("E", 15008, "graph7.tmp");
    return false;
  }
  if (page.filePage > highestFilePageWritten_) highestFilePageWritten_ = page.filePage;
  // Pages lie back to back by file page number, each holding all columns one after another. The
  // seek also allows switching between reading and writing on the same stream.
  const long offset = long(page.filePage) * long(columns_) * long(kPageBytesPerColumn);
  if (std::fseek(file_, offset, SEEK_SET) != 0) return false;
  return std::fwrite(shared_.get(), kPageBytesPerColumn, size_t(columns_), file_) == size_t(columns_);
}

bool WaveformStore::ReadFilePage(const Page& page) {
  const long offset = long(page.filePage) * long(columns_) * long(kPageBytesPerColumn);
  if (!file_ || std::fseek(file_, offset, SEEK_SET) != 0) return false;
  return std::fread(shared_.get(), kPageBytesPerColumn, size_t(columns_), file_) == size_t(columns_);
}

// Bit 1 of flags announces a write and marks the page dirty; bit 2 asks for the stored contents.
// The result is null for a column or index out of range, or when the page cannot be provided.
double* WaveformStore::Address(int column, int index, int flags) {
  if (column < 0 || column >= columns_ || index < 0 || !shared_) return nullptr;
  const int p = index / kSamplesPerPage;
  if (p != current_ && current_ >= 0 && !error_ && dirty_) {
    // The shared buffer may be about to take another page, so unsaved samples are written out now.
    // A memory page needs no writing, only the flag cleared. A failed write sets error_, which
    // blocks new pages until Reset or Free.
    dirty_ = false;
    const Page& old = pages_[size_t(current_)];
    if (old.state == 1 && !WriteFilePage(old)) {
      error_ = true;
      current_ = -1;
      return nullptr;
    }
  }
  const int previous = current_;
  current_ = p;
  const bool writtenFilePage = p < int(pages_.size()) && pages_[size_t(p)].state == 1 &&
                               pages_[size_t(p)].filePage <= highestFilePageWritten_;
  if ((flags & 2) || (p != previous && writtenFilePage)) {
    if (!EnsurePage(p)) return nullptr;
    Page& page = pages_[size_t(p)];
    // If the buffer still holds this page it is not read again, which would lose samples not yet
    // written.
    if (page.state == 1 && loadedFilePage_ != page.filePage) {
      if (page.filePage <= highestFilePageWritten_) {
        if (!ReadFilePage(page)) {
          current_ = -1;
          return nullptr;
        }
      } else {
        // A file page never written has nothing to read, so it starts as zeros instead of showing
        // the previous page's samples.
        std::memset(shared_.get(), 0, size_t(columns_) * kPageBytesPerColumn);
      }
      loadedFilePage_ = page.filePage;
    }
  }
  if (flags & 1) {
    if (!EnsurePage(p)) return nullptr;
    Page& page = pages_[size_t(p)];
    if (page.state == 1 && loadedFilePage_ != page.filePage) {
      std::memset(shared_.get(), 0, size_t(columns_) * kPageBytesPerColumn);
      loadedFilePage_ = page.filePage;
    }
    dirty_ = true;
  }
  if (current_ < 0 || current_ >= int(pages_.size())) return nullptr;
  Page& page = pages_[size_t(current_)];
  if (page.state == 0) return nullptr;
  double* base = Buffer(page);
  // Each column is contiguous within the page: with N samples per page, index N of column 2 is the
  // first slot of page 1's third column block.
  return base ? base + size_t(column) * kSamplesPerPage + size_t(index % kSamplesPerPage) : nullptr;
}

double WaveformStore::Get(int column, int index) {
  const double* v = Address(column, index, 2);
  // A sample that cannot be reached reads as 0.0, which callers cannot tell from a stored zero.
  return v ? *v : 0.0;
}

void WaveformStore::Put(int column, int index, double value) {
  if (double* v = Address(column, index, 1)) *v = value;
}

}  // namespace kv
