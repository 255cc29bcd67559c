// History lists: the last texts a user entered or opened, newest first, up to
// 16, each with an optional second text or one-character data value, stored
// as one section of the settings file ("Max", then prefix + slot number).
#pragma once

namespace kv {

class CKeyFile;

constexpr int kHistoryMax = 16;

// The combo box a list fills, as the window system provides it.
class ComboBoxSink {
 public:
  virtual ~ComboBoxSink() = default;
  virtual void ResetContent() = 0;
  virtual void AddString(const char* text) = 0;
  virtual void SetCurSel(int index) = 0;
};

class HistoryList {
 public:
  HistoryList(int size, const char* prefix, const char* secondPrefix = nullptr, bool secondTextMode = false);
  ~HistoryList();
  HistoryList(const HistoryList&) = delete;
  HistoryList& operator=(const HistoryList&) = delete;

  // n above 16 counts as 16; n <= 0 does nothing; shrinking frees the slots beyond n.
  void SetSize(int n);
  // Frees every slot's texts; size 0.
  void Clear();
  // Moves an equal text (case-insensitive) or else the oldest slot's place to
  // the top, with this spelling, data and second text.
  void Add(const char* text, int data = 0, const char* secondText = nullptr);
  // Empties the combo box, adds every non-empty text in slot order and
  // selects the first item.
  void FillComboBox(ComboBoxSink& combo) const;
  // Writes the list in write mode, else reads the rest of the current
  // section. Returns the file's error.
  int Serialize(CKeyFile& file);

  int Size() const { return size_; }
  // Slot 1 is the newest; "" for an empty slot or one out of range.
  const char* Text(int slot) const;
  const char* SecondText(int slot) const;
  int Data(int slot) const;

  // Visits every non-empty text in slot order (what fills a combo box).
  template <class Fn> void ForEachText(Fn fn) const {
    for (int i = 1; i <= size_; ++i)
      if (texts_[i] && *texts_[i]) fn(texts_[i]);
  }

 private:
  void FreeSlot(int slot);
  int size_ = 0;
  char* texts_[kHistoryMax + 1] = {};        // [1..16]
  char* secondTexts_[kHistoryMax + 1] = {};  // [1..16]
  int data_[kHistoryMax + 1] = {};
  const char* prefix_;
  const char* secondPrefix_;
  bool secondTextMode_;
};

// The recent-file list of the File menu (8 entries, keys "FILE_n"), stored in
// the section "Last Loaded Files".
HistoryList& RecentFiles();

// The ten components placed last, newest first (keys "COMPONENT_n"), stored
// in the section "Last Used Components".
HistoryList& RecentComponents();

}  // namespace kv
