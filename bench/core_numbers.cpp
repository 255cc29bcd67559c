// Speed of the core services every reader and writer leans on: number
// parsing and formatting with scale suffixes, and object-list allocation
// pooled versus one heap block per item.
#include <chrono>
#include <cstdio>

#include "core/numbers.h"
#include "core/obj_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double NanosecondsPer(Clock::time_point start, long count) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(count);
}

// Derives from ObjItem so that an ObjList can hold it; the list is told the full item size,
// sizeof(Token), when it is built.
struct Token : kv::ObjItem {
  double value;
  int op;
};

}  // namespace

int main() {
  const char* texts[] = {"10K", "2.2u", "5MEG", "1.5", "1e-12", "47pF", "3.3V", "100"};
  const long rounds = 200000;
  // Gathers something from every parse and format call and feeds the exit status, so the compiler
  // cannot drop the calls as unused.
  double sink = 0;

  auto start = Clock::now();
  for (long i = 0; i < rounds; ++i)
    for (const char* t : texts) sink += kv::ParseNumber(t);
  // The 8 is the number of entries in texts and must change with it: 200,000 rounds make 1,600,000
  // numbers.
  std::printf("ParseNumber      %8.1f ns/number\n", NanosecondsPer(start, rounds * 8));

  char buffer[kv::kNumberTextSize];
  start = Clock::now();
  // The value changes with i, so no call repeats the one before.
  for (long i = 0; i < rounds; ++i) sink += kv::FormatNumber(buffer, 4700.0 + i, -1, 'x', 0)[0];
  std::printf("FormatNumber eng %8.1f ns/number\n", NanosecondsPer(start, rounds));
  start = Clock::now();
  for (long i = 0; i < rounds; ++i) sink += kv::FormatNumber(buffer, 1.234567 * i, 3, 'x', 0x4)[0];
  std::printf("FormatNumber 3dp %8.1f ns/number\n", NanosecondsPer(start, rounds));

  for (int pooled = 0; pooled <= 1; ++pooled) {
    kv::ObjList list(sizeof(Token), nullptr);
    if (pooled) list.SetPooled(1000);
    const long items = 1000000;
    start = Clock::now();
    for (long i = 0; i < items; ++i) list.New<Token>(1)->value = static_cast<double>(i);
    // Inside the timed span, so the figure covers releasing the items as well as adding them.
    list.RemoveAll();
    std::printf("ObjList %-8s %8.1f ns/item (add and release)\n", pooled ? "pooled" : "unpooled",
                NanosecondsPer(start, items));
  }
  return sink == 42 ? 1 : 0;
}
