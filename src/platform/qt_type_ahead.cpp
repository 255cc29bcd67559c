#include "platform/qt_type_ahead.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>

#include "platform/qt_input.h"

namespace kv::platform::qt {
namespace {

class TypeAhead final : public QObject {
 public:
  TypeAhead(QAbstractItemView* view, QComboBox* combo) : QObject(view), view_(view), combo_(combo) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !view_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    const bool closedCombo = combo_ && watched == combo_;
    // What is typed into an editable drop-down is its text.
    if (closedCombo && combo_->isEditable()) return false;
    const unsigned long at = TypedAt(*key);
    const bool burstGoesOn = !typed_.isEmpty() && at >= last_ &&
                             at - last_ <= static_cast<unsigned long>(QApplication::keyboardInputInterval());
    // A space only goes on with a word: alone it is the list's (it selects,
    // or opens a drop-down).
    if (text.at(0).isSpace() && !burstGoesOn) return false;
    last_ = at;
    typed_ = burstGoesOn ? typed_ + text : text;
    Find(closedCombo);
    return true;
  }

 private:
  void Find(bool closedCombo) {
    QAbstractItemModel* model = view_->model();
    if (!model) return;
    const QModelIndex root = view_->rootIndex();
    const int rows = model->rowCount(root);
    const int column = combo_ ? combo_->modelColumn() : 0;
    const int current = closedCombo ? combo_->currentIndex() : view_->currentIndex().row();
    // The same letter over and over steps through the entries with it.
    const bool sameLetter = typed_.count(typed_.back()) == typed_.size();
    const QString sought = sameLetter ? typed_.right(1) : typed_;
    // A new word or a repeated letter looks from the entry after the current.
    const int first = current < 0 ? 0 : (typed_.size() == 1 || sameLetter) ? current + 1 : current;
    auto* list = qobject_cast<QListView*>(view_.data());
    for (int k = 0; k < rows; ++k) {
      const int row = (first + k) % rows;
      if (list && list->isRowHidden(row)) continue;
      const QModelIndex index = model->index(row, column, root);
      if (!(model->flags(index) & Qt::ItemIsEnabled)) continue;
      if (!index.data(Qt::DisplayRole).toString().startsWith(sought, Qt::CaseInsensitive)) continue;
      if (row == current) return;
      if (closedCombo) {
        combo_->setCurrentIndex(row);
        emit combo_->activated(row);
        emit combo_->textActivated(combo_->itemText(row));
        return;
      }
      if (QItemSelectionModel* selection = view_->selectionModel())
        selection->setCurrentIndex(index, view_->selectionMode() == QAbstractItemView::SingleSelection
                                              ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                              : QItemSelectionModel::NoUpdate);
      return;
    }
  }

  QPointer<QAbstractItemView> view_;
  QPointer<QComboBox> combo_;
  QString typed_;
  unsigned long last_ = 0;
};

}  // namespace

void AddTypeAhead(QAbstractItemView* list) { list->installEventFilter(new TypeAhead(list, nullptr)); }

void AddTypeAhead(QComboBox* combo) {
  // One burst whether typed into the closed drop-down or its open list.
  auto* typeAhead = new TypeAhead(combo->view(), combo);
  combo->installEventFilter(typeAhead);
  combo->view()->installEventFilter(typeAhead);
}

}  // namespace kv::platform::qt
