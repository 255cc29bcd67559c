// The paged sample store of a plot: columns of doubles cut into pages of
// 1024 samples. Pages live in memory while enough memory is available; after
// the first page that memory refuses, every new page lives in a private
// scratch file (raw doubles: page p at p x columns x 8192 bytes, column c of
// the page at c x 8192 bytes from its start) and one shared page buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kv {

constexpr int kSamplesPerPage = 1024;

// How much memory must stay available for a page to be allocated in memory
// (the system's available commit is asked). The program's default is 8 MiB.
void SetStorePageMemoryReserve(uint64_t bytes);
uint64_t StorePageMemoryReserve();

class WaveformStore {
 public:
  WaveformStore() = default;
  ~WaveformStore();
  WaveformStore(const WaveformStore&) = delete;
  WaveformStore& operator=(const WaveformStore&) = delete;

  // Sizes the store for `columns` columns (column 0 included); forgets the
  // pages of an earlier size.
  void Allocate(int columns);
  // Starts writing at sample 0 again; page 0 exists afterwards.
  void Reset();
  void Free();
  // Closes and deletes the scratch file (and its private folder).
  void DeleteScratchFile();

  double Get(int column, int index);
  void Put(int column, int index, double value);
  // flags 1 write, 2 read; null when the page is unavailable.
  double* Address(int column, int index, int flags);

  int columns() const { return columns_; }
  int NewColumn() { return columns_++; }
  bool error() const { return error_; }
  int filePagesWritten() const { return highestFilePageWritten_ + 1; }
  bool paging() const { return nextFilePage_ != 0; }
  const std::string& scratchPath() const { return scratchPath_; }

 private:
  struct Page {
    int state = 0;  // 3 in memory, 1 in the scratch file, 0 none yet
    int filePage = 0;
    std::unique_ptr<double[]> memory;  // columns x 1024 doubles of a memory page
  };
  bool AllocateMemoryPage(Page& page);
  bool EnsurePage(int p);
  bool WriteFilePage(const Page& page);
  bool ReadFilePage(const Page& page);
  bool OpenScratchFile();
  double* Buffer(Page& page) { return page.state == 3 ? page.memory.get() : shared_.get(); }

  int columns_ = 1;
  int bufferColumns_ = 0;
  std::unique_ptr<double[]> shared_;
  std::vector<Page> pages_;
  int current_ = -1;
  int loadedFilePage_ = -1;
  int highestFilePageWritten_ = -1;
  int nextFilePage_ = 0;
  bool dirty_ = false;
  bool error_ = false;
  std::FILE* file_ = nullptr;
  std::string scratchFolder_, scratchPath_;
};

}  // namespace kv
