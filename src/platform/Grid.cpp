#include "platform/Grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace morvane {

// The cells: a record for each cell that was given text or a check box (rows
// hold records up to their last such cell), the source for the others.
class StringGrid::TCellModel : public QAbstractTableModel {
 public:
  struct TCell {
    QString Text;
    bool Own = false;         // Text is the cell's, even when empty (it hides the source's)
    std::int8_t Check = -1;   // -1 no check box, 0 unchecked, 1 checked
  };

  explicit TCellModel(StringGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

  // Qt hashes an index as (row << 4) + column + internal id, into hash tables
  // that probe linearly. The plain indexes of a grid wider than 16 columns
  // share hash values and crowd into one run of buckets, so that each
  // persistent index (an assistive tool holds one for every cell it has
  // read) costs a walk past all the others when it is made or dropped:
  // closing a statistics list whose cells had been read took minutes. The
  // internal id, otherwise unused, turns the hash into a mix of row and
  // column; the same cell always gets the same id.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || row < 0 || column < 0 || row >= rows_ || column >= cols_) return {};
    return createIndex(row, column, SpreadId(row, column));
  }
  static quintptr SpreadId(int row, int column) {
    std::uint64_t x = (std::uint64_t{static_cast<std::uint32_t>(row)} << 32) | static_cast<std::uint32_t>(column);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    const std::uint64_t plain = (static_cast<std::uint64_t>(row) << 4) + static_cast<std::uint64_t>(column);
    return static_cast<quintptr>(x - plain);
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int col = index.column(), row = index.row();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
      case Qt::AccessibleTextRole:
        return Text(col, row);
      case Qt::CheckStateRole: {
        const TCell* c = Find(col, row);
        if (!c || c->Check < 0) return {};
        return c->Check ? Qt::Checked : Qt::Unchecked;
      }
      default:
        return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int col = index.column(), row = index.row();
    const TCell* c = Find(col, row);
    if (c && c->Check >= 0) f |= Qt::ItemIsUserCheckable;
    if (grid_->editable_ && !grid_->IsFixedCell(col, row) && !grid_->ColReadOnly(col)) f |= Qt::ItemIsEditable;
    return f;
  }

  // Only the view calls this: what the user did.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid()) return false;
    const int col = index.column(), row = index.row();
    if (role == Qt::CheckStateRole) {
      TCell* c = FindMutable(col, row);
      if (!c || c->Check < 0) return false;
      const bool checked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
      if ((c->Check == 1) == checked) return true;
      c->Check = checked ? 1 : 0;
      Changed(col, row);
      emit grid_->CheckBoxClick(col, row, checked);
      return true;
    }
    if (role == Qt::EditRole || role == Qt::DisplayRole) {
      const QString text = value.toString();
      TCell& c = Cell(col, row);
      c.Text = text;
      c.Own = true;
      Changed(col, row);
      emit grid_->EditText(col, row, text);
      return true;
    }
    return false;
  }

  QString Text(int col, int row) const {
    const TCell* c = Find(col, row);
    if (c && c->Own) return c->Text;
    return source_ ? source_(col, row) : QString();
  }
  QString SourceText(int col, int row) const { return source_ ? source_(col, row) : QString(); }

  const TCell* Find(int col, int row) const {
    if (row < 0 || col < 0 || static_cast<std::size_t>(row) >= cells_.size()) return nullptr;
    const auto& r = cells_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(col) < r.size() ? &r[static_cast<std::size_t>(col)] : nullptr;
  }
  TCell* FindMutable(int col, int row) { return const_cast<TCell*>(Find(col, row)); }
  // The record of an in-range cell, made when missing.
  TCell& Cell(int col, int row) {
    if (cells_.size() <= static_cast<std::size_t>(row)) cells_.resize(static_cast<std::size_t>(row) + 1);
    auto& r = cells_[static_cast<std::size_t>(row)];
    if (r.size() <= static_cast<std::size_t>(col)) r.resize(static_cast<std::size_t>(col) + 1);
    return r[static_cast<std::size_t>(col)];
  }
  void Changed(int col, int row) {
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
  }
  void ChangedRange(int col1, int row1, int col2, int row2) {
    if (col1 > col2 || row1 > row2) return;
    emit dataChanged(index(row1, col1), index(row2, col2));
  }

  void SetRows(int n) {
    n = std::max(n, 0);
    if (n == rows_) return;
    if (n > rows_) {
      beginInsertRows(QModelIndex(), rows_, n - 1);
      rows_ = n;
      endInsertRows();
    } else {
      beginRemoveRows(QModelIndex(), n, rows_ - 1);
      rows_ = n;
      if (cells_.size() > static_cast<std::size_t>(n)) cells_.resize(static_cast<std::size_t>(n));
      endRemoveRows();
    }
  }
  void SetCols(int n) {
    n = std::max(n, 0);
    if (n == cols_) return;
    if (n > cols_) {
      beginInsertColumns(QModelIndex(), cols_, n - 1);
      cols_ = n;
      endInsertColumns();
    } else {
      beginRemoveColumns(QModelIndex(), n, cols_ - 1);
      cols_ = n;
      for (auto& r : cells_)
        if (r.size() > static_cast<std::size_t>(n)) r.resize(static_cast<std::size_t>(n));
      endRemoveColumns();
    }
  }
  // A new list: no cells of the grid's own, the counts and the source given.
  void Reset(int cols, int rows, CellSource source) {
    beginResetModel();
    cells_.clear();
    cells_.shrink_to_fit();
    cols_ = std::max(cols, 0);
    rows_ = std::max(rows, 0);
    source_ = std::move(source);
    endResetModel();
  }
  // Every cell's text emptied (check boxes stay) and the source dropped.
  void ClearAll() {
    source_ = nullptr;
    for (auto& r : cells_)
      for (TCell& c : r) {
        c.Text.clear();
        c.Own = false;
      }
    ChangedRange(0, 0, cols_ - 1, rows_ - 1);
  }

  bool HasSource() const { return static_cast<bool>(source_); }

 private:
  StringGrid* grid_;
  int rows_ = 0, cols_ = 0;
  std::vector<std::vector<TCell>> cells_;  // by row
  CellSource source_;
};

namespace {

// Paints the fixed cells in the button colour. A cell of plain text that
// fits (most cells of every list) is drawn from a laid-out text kept for
// reuse: the style's drawing lays a cell's text out anew, several times, on
// every paint, which made a screen of a long list take milliseconds. Cells
// with a check box, the current cell with the focus frame and texts that
// must be elided take the style's way.
class FixedCellDelegate : public QStyledItemDelegate {
 public:
  explicit FixedCellDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if ((option.state & QStyle::State_HasFocus) || index.data(Qt::CheckStateRole).isValid()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r'))) {
      QStyledItemDelegate::paint(painter, option, index);  // lines and tabs as the style lays them out
      return;
    }
    const QWidget* view = option.widget;
    const QStyle* style = view ? view->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText* laid = text.isEmpty() ? nullptr : Laid(text, option.font);
    if (laid && laid->size().width() > textRect.width()) {
      QStyledItemDelegate::paint(painter, option, index);  // elided by the style
      return;
    }
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    else if (grid_->IsFixedCell(index.column(), index.row())) painter->fillRect(option.rect, grid_->palette().button());
    if (!laid) return;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(option.rect, Qt::IntersectClip);
    const qreal top = textRect.top() + (textRect.height() - laid->size().height()) / 2.0;
    painter->drawStaticText(QPointF(textRect.left(), top), *laid);
    painter->restore();
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (grid_->IsFixedCell(index.column(), index.row()))
      option->backgroundBrush = grid_->palette().button();
  }

 private:
  // The laid-out `text` in `font`; the texts are kept until a thousand
  // different ones have been drawn (or the font changes), then laid out anew.
  const QStaticText* Laid(const QString& text, const QFont& font) const {
    if (font != font_ || laid_.size() >= 1024) {
      laid_.clear();
      font_ = font;
    }
    auto it = laid_.find(text);
    if (it == laid_.end()) {
      QStaticText t(text);
      t.setTextFormat(Qt::PlainText);
      t.setPerformanceHint(QStaticText::AggressiveCaching);
      t.prepare(QTransform(), font);
      it = laid_.insert(text, t);
    }
    return &it.value();
  }

  StringGrid* grid_;
  mutable QHash<QString, QStaticText> laid_;
  mutable QFont font_;
};

}  // namespace

StringGrid::StringGrid(QWidget* parent) : StringGrid(5, 5, parent) {}

StringGrid::StringGrid(int colCount, int rowCount, QWidget* parent) : QTableView(parent) {
  model_ = new TCellModel(this);
  ++updating_;
  model_->SetCols(colCount);
  model_->SetRows(rowCount);
  setModel(model_);
  --updating_;
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultSectionSize(64);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Tab leaves the grid; the arrow keys move within it.
  setTabKeyNavigation(false);
  setItemDelegate(new FixedCellDelegate(this));
  SetEditable(false);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (updating_ == 0 && current.isValid()) emit SelectCell(current.column(), current.row());
          });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit CellClick(index.column(), index.row());
  });
  connect(model_, &QAbstractItemModel::dataChanged, this, &StringGrid::ScheduleFit);
  connect(model_, &QAbstractItemModel::modelReset, this, &StringGrid::ScheduleFit);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &StringGrid::ScheduleFit);
  connect(model_, &QAbstractItemModel::columnsInserted, this, &StringGrid::ScheduleFit);
}

int StringGrid::ColCount() const { return model_->columnCount(); }
int StringGrid::RowCount() const { return model_->rowCount(); }
bool StringGrid::HasSource() const { return model_->HasSource(); }

bool StringGrid::InRange(int col, int row) const {
  return col >= 0 && row >= 0 && col < model_->columnCount() && row < model_->rowCount();
}

std::string StringGrid::Cells(int col, int row) const { return CellText(col, row).toStdString(); }

QString StringGrid::CellText(int col, int row) const {
  if (!InRange(col, row)) return {};
  return model_->Text(col, row);
}

void StringGrid::SetSource(int colCount, int rowCount, CellSource source) {
  // The current cell stays where it was when the new list has it.
  const QModelIndex was = currentIndex();
  ++updating_;
  model_->Reset(colCount, rowCount, std::move(source));
  if (was.isValid() && InRange(was.column(), was.row()))
    selectionModel()->setCurrentIndex(model_->index(was.row(), was.column()), QItemSelectionModel::NoUpdate);
  --updating_;
}

bool StringGrid::SetCells(int col, int row, const QString& text) {
  if (!InRange(col, row)) return false;
  if (!model_->Find(col, row) && text.isEmpty() && model_->SourceText(col, row).isEmpty()) return true;
  TCellModel::TCell& c = model_->Cell(col, row);
  if (c.Own && c.Text == text) return true;
  c.Text = text;
  c.Own = true;
  model_->Changed(col, row);
  return true;
}

bool StringGrid::SetCells(int col, int row, const std::string& text) {
  return SetCells(col, row, QString::fromStdString(text));
}

bool StringGrid::SetCells(int col, int row, const char* text) {
  return SetCells(col, row, QString::fromUtf8(text ? text : ""));
}

void StringGrid::SetColCount(int n) {
  ++updating_;
  model_->SetCols(n);
  --updating_;
}

void StringGrid::SetRowCount(int n) {
  ++updating_;
  model_->SetRows(n);
  --updating_;
}

void StringGrid::SetFixedRows(int n) {
  fixedRows_ = std::max(n, 0);
  viewport()->update();
}

void StringGrid::SetFixedCols(int n) {
  fixedCols_ = std::max(n, 0);
  viewport()->update();
}

void StringGrid::ClearRange(int col1, int row1, int col2, int row2) {
  col1 = std::max(col1, 0);
  row1 = std::max(row1, 0);
  col2 = std::min(col2, ColCount() - 1);
  row2 = std::min(row2, RowCount() - 1);
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c) {
      if (TCellModel::TCell* cell = model_->FindMutable(c, r)) {
        cell->Text.clear();
        cell->Own = model_->HasSource();  // an empty text of its own hides the source's
      } else if (!model_->SourceText(c, r).isEmpty()) {
        model_->Cell(c, r).Own = true;
      }
    }
  model_->ChangedRange(col1, row1, col2, row2);
}

void StringGrid::Clear() { model_->ClearAll(); }

void StringGrid::ClearRows(int fromRow, int toRow) { ClearRange(0, fromRow, ColCount() - 1, toRow); }

void StringGrid::ClearNormalCells() { ClearRange(fixedCols_, fixedRows_, ColCount() - 1, RowCount() - 1); }

bool StringGrid::AddCheckBox(int col, int row, bool checked) {
  if (!InRange(col, row)) return false;
  model_->Cell(col, row).Check = checked ? 1 : 0;
  model_->Changed(col, row);
  return true;
}

void StringGrid::RemoveCheckBox(int col, int row) {
  if (!InRange(col, row)) return;
  TCellModel::TCell* c = model_->FindMutable(col, row);
  if (!c || c->Check < 0) return;
  c->Check = -1;
  model_->Changed(col, row);
}

bool StringGrid::HasCheckBox(int col, int row) const {
  if (!InRange(col, row)) return false;
  const TCellModel::TCell* c = model_->Find(col, row);
  return c && c->Check >= 0;
}

bool StringGrid::GetCheckBoxState(int col, int row) const {
  return HasCheckBox(col, row) && model_->Find(col, row)->Check == 1;
}

bool StringGrid::SetCheckBoxState(int col, int row, bool checked) {
  if (!HasCheckBox(col, row)) return false;
  model_->FindMutable(col, row)->Check = checked ? 1 : 0;
  model_->Changed(col, row);
  return true;
}

void StringGrid::SetEditable(bool editable) {
  editable_ = editable;
  setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                           : QAbstractItemView::NoEditTriggers);
}

void StringGrid::SetColReadOnly(int col, bool readOnly) {
  if (col < 0) return;
  if (readOnlyCols_.size() <= static_cast<std::size_t>(col)) readOnlyCols_.resize(static_cast<std::size_t>(col) + 1);
  readOnlyCols_[static_cast<std::size_t>(col)] = readOnly;
}

bool StringGrid::ColReadOnly(int col) const {
  return col >= 0 && static_cast<std::size_t>(col) < readOnlyCols_.size() && readOnlyCols_[static_cast<std::size_t>(col)];
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A cell that may not be edited still passes the event to its check box;
  // without an edit trigger no editor opens.
  if (index.isValid() && (!editable_ || IsFixedCell(index.column(), index.row()) || ColReadOnly(index.column())))
    return QTableView::edit(index, QAbstractItemView::NoEditTriggers, event);
  return QTableView::edit(index, trigger, event);
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  if (!next && hint != QAbstractItemDelegate::EditPreviousItem) {
    QTableView::closeEditor(editor, hint);
    return;
  }
  // The delegate has committed the text; the focus goes on, out of the grid.
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  focusNextPrevChild(next);
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  // Plain Tab never gets here (the widget moves the focus first); with Ctrl
  // it would otherwise be taken as a move to the next cell.
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    focusNextPrevChild(event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier));
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void StringGrid::SetCurrentCell(int col, int row) {
  if (InRange(col, row)) setCurrentIndex(model_->index(row, col));
}

int StringGrid::TextWidthOf(int col, int maxRows) const {
  if (col < 0 || col >= ColCount()) return 0;
  const QFontMetrics fm(font());
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                  style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
  const int rows = std::min(RowCount(), std::max(maxRows, 0));
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    const QString text = CellText(col, r);
    int w = 0;
    if (!text.isEmpty()) {
      if (text.contains(QLatin1Char('\n'))) {
        for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
      } else {
        w = fm.horizontalAdvance(text);
      }
    }
    if (HasCheckBox(col, r)) w += box;
    widest = std::max(widest, w);
  }
  // Both margins, the grid line and a pixel of air each side.
  return widest == 0 ? 0 : widest + 2 * margin + (showGrid() ? 1 : 0) + 2;
}

void StringGrid::FitColumns(int fromCol, int toCol, int maxRows) {
  if (toCol < 0 || toCol >= ColCount()) toCol = ColCount() - 1;
  for (int c = std::max(fromCol, 0); c <= toCol; ++c) {
    const int need = TextWidthOf(c, maxRows);
    if (need > columnWidth(c) && !isColumnHidden(c)) setColumnWidth(c, need);
  }
}

void StringGrid::SetAutoFit(bool on) {
  if (autoFit_ == on) return;
  autoFit_ = on;
  if (on) FitColumns();
}

void StringGrid::ScheduleFit() {
  if (!autoFit_ || fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, [this] {
    fitPending_ = false;
    if (autoFit_) FitColumns();
  });
}

CellTable StringGrid::Contents() const {

  const int rows = RowCount(), cols = ColCount();
  CellTable table(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(cols)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      table[r][c] = CellText(c, r).toStdString();
  return table;
}

std::string StringGrid::ClipboardText() const { return TabSeparatedText(Contents(), ColCount()); }

void StringGrid::CopyToClipboard() const {
  if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(QString::fromStdString(ClipboardText()));
}

bool StringGrid::SaveToXLS(const std::string& path, std::string* error) const {
  return WriteWorkbook(path, Contents(), error);
}

bool StringGrid::SaveAsText(const std::string& path, int rowCount, int colCount, std::string* error) const {
  return WriteCommaTerminatedText(path, Contents(), rowCount, colCount, error);
}

}  // namespace morvane
