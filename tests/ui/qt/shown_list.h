// What the main window's result list shows, read from its model as the view
// paints it: the tests check the rendering, never a copy the logic keeps.
#pragma once

#include <QAbstractItemView>
#include <QModelIndex>

#include "text/text.h"
#include "ui/controls.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"

namespace lirova::ui::qt {

inline const QAbstractItemModel* shown_model(const QtWindowSystem& ws) {
  const auto* view = qobject_cast<const QAbstractItemView*>(ws.control_object(main_window::result_list));
  return view == nullptr ? nullptr : view->model();
}

// The text of a cell; empty outside the list.
inline Text shown_cell(const QtWindowSystem& ws, int row, int column) {
  const QAbstractItemModel* model = shown_model(ws);
  if (model == nullptr) return Text();
  const QModelIndex index = model->index(row, column);
  return index.isValid() ? to_text(index.data().toString()) : Text();
}

inline int shown_rows(const QtWindowSystem& ws) {
  const QAbstractItemModel* model = shown_model(ws);
  return model == nullptr ? 0 : model->rowCount();
}

}  // namespace lirova::ui::qt
