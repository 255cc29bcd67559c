/*
 * Keeps recent texts in numbered slots, the newest in slot 1, with parallel arrays for the text,
 * second text and data of a slot; index 0 is unused. Add moves the owned pointers between slots
 * instead of copying strings. Serialize writes each filled slot under its own number and puts it
 * back there on reading, so gaps survive, and the accessors answer for slots up to the current
 * size.
 */
#include "core/history_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/char_classes.h"
#include "core/heap_string.h"
#include "core/key_file.h"
#include "core/text_helpers.h"

namespace kv {
namespace {

// The slot number after a prefix (compared without case), or -1 when the key
// does not begin with it.
int SlotAfterPrefix(const char* key, const char* prefix) {
  // No prefix matches no key, so Serialize can pass a null second prefix.
  if (!prefix || !*prefix) return -1;
  size_t n = std::strlen(prefix);
  for (size_t i = 0; i < n; ++i)
    if (!key[i] || UpperChar(key[i]) != UpperChar(prefix[i])) return -1;
  // Without digits the number is 0: "FILE_X3" tested against "FILE_" gives slot 0, which Serialize
  // drops, hence the need to try "FILE_X" first.
  return std::atoi(key + n);
}

}  // namespace

// The prefixes are kept as pointers, so they must outlive the list; string literals do.
HistoryList::HistoryList(int size, const char* prefix, const char* secondPrefix, bool secondTextMode)
    : prefix_(prefix), secondPrefix_(secondPrefix), secondTextMode_(secondTextMode) {
  SetSize(size);
}

HistoryList::~HistoryList() {
  for (int i = 1; i <= kHistoryMax; ++i) FreeSlot(i);
}

void HistoryList::FreeSlot(int slot) {
  FreeAndNull(texts_[slot]);
  FreeAndNull(secondTexts_[slot]);
  data_[slot] = 0;
}

void HistoryList::SetSize(int n) {
  if (n <= 0) return;
  if (n > kHistoryMax) n = kHistoryMax;
  for (int i = n + 1; i <= kHistoryMax; ++i) FreeSlot(i);
  size_ = n;
}

void HistoryList::Clear() {
  for (int i = 1; i <= kHistoryMax; ++i) FreeSlot(i);
  size_ = 0;
}

const char* HistoryList::Text(int slot) const {
  return (slot >= 1 && slot <= size_ && texts_[slot]) ? texts_[slot] : "";
}

const char* HistoryList::SecondText(int slot) const {
  return (slot >= 1 && slot <= size_ && secondTexts_[slot]) ? secondTexts_[slot] : "";
}

int HistoryList::Data(int slot) const { return (slot >= 1 && slot <= size_) ? data_[slot] : 0; }

void HistoryList::Add(const char* text, int data, const char* secondText) {
  if (size_ <= 0 || !text) return;
  // Without a match the last slot gives way. In A, B, C, adding "b" frees slot 2 and leaves b, A,
  // C; adding D instead drops C.
  int found = size_;
  for (int i = 1; i <= size_; ++i) {
    if (EqualsNoCase(texts_[i] ? texts_[i] : "", text)) {
      found = i;
      break;
    }
  }
  FreeSlot(found);
  // Goes from the bottom up so no pointer is overwritten before it has moved; slot 1 is then
  // refilled without a free, as its old texts were moved or freed already.
  for (int k = found - 1; k >= 1; --k) {
    texts_[k + 1] = texts_[k];
    secondTexts_[k + 1] = secondTexts_[k];
    data_[k + 1] = data_[k];
  }
  texts_[1] = DupString(text);
  secondTexts_[1] = secondText ? DupString(secondText) : nullptr;
  data_[1] = data;
}

void HistoryList::FillComboBox(ComboBoxSink& combo) const {
  combo.ResetContent();
  ForEachText([&](const char* text) { combo.AddString(text); });
  combo.SetCurSel(0);
}

int HistoryList::Serialize(CKeyFile& file) {
  if (file.mode == 1) {
    file.WriteInt("Max", size_);
    char key[64];
    for (int n = 1; n <= size_; ++n) {
      if (!texts_[n] || !*texts_[n]) continue;
      std::snprintf(key, sizeof key, "%s%d", prefix_, n);
      file.WriteString(key, texts_[n]);
      if (!secondPrefix_) continue;
      std::snprintf(key, sizeof key, "%s%d", secondPrefix_, n);
      if (secondTextMode_) {
        if (secondTexts_[n] && *secondTexts_[n]) file.WriteString(key, secondTexts_[n]);
      } else if (char(data_[n]) != '\0') {
        // One character carries the data, so just the low byte is stored: 65 becomes "A" and reads
        // back as 65.
        char one[2] = {char(data_[n]), '\0'};
        file.WriteString(key, one);
      }
    }
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "MAX") == 0) {
      SetSize(std::atoi(value));
      continue;
    }
    // The second prefix may extend the first (FILE_ and FILE_X): try the
    // longer one first.
    bool secondFirst = secondPrefix_ && std::strlen(secondPrefix_) > std::strlen(prefix_);
    int slot = -1;
    bool second = false;
    if (secondFirst && (slot = SlotAfterPrefix(key, secondPrefix_)) >= 0) {
      second = true;
    } else if ((slot = SlotAfterPrefix(key, prefix_)) >= 0) {
      second = false;
    } else if (!secondFirst && (slot = SlotAfterPrefix(key, secondPrefix_)) >= 0) {
      second = true;
    } else {
      continue;
    }
    if (slot < 1 || slot > kHistoryMax) continue;
    // A slot number above Max widens the list: Max=8 followed by FILE_10 gives size 10.
    if (slot > size_) size_ = slot;
    if (!second) {
      FreeAndNull(texts_[slot]);
      texts_[slot] = DupString(value);
    } else if (secondTextMode_) {
      FreeAndNull(secondTexts_[slot]);
      secondTexts_[slot] = DupString(value);
    } else {
      data_[slot] = static_cast<unsigned char>(value[0]);
    }
  }
  return file.error;
}

HistoryList& RecentFiles() {
  static HistoryList recent(8, "FILE_");
  return recent;
}

HistoryList& RecentComponents() {
  static HistoryList recent(10, "COMPONENT_");
  return recent;
}

}  // namespace kv

