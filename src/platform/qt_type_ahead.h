// Type-ahead in lists and drop-down lists.
#pragma once

class QAbstractItemView;
class QComboBox;

namespace kv::platform::qt {

// Letters typed in one burst find the first entry that starts with them
// (case aside): a new burst looks from the entry after the current one, the
// same letter again steps on to the next entry with it. A burst ends at a
// gap longer than the toolkit's keyboard input interval between the times
// the keys were typed, not the times the program got round to them, so a
// word typed while the program is busy with its first letter still finds
// its entry. In a closed drop-down list the entry found is chosen at once,
// as the user's choice; in a list or an open drop-down it becomes current.
void AddTypeAhead(QAbstractItemView* list);
void AddTypeAhead(QComboBox* combo);

}  // namespace kv::platform::qt
