#include "platform/Grid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace morvane {

namespace {

constexpr int kCheckCacheRole = Qt::UserRole + 1;  // last check state the grid knows of

// Paints the fixed cells in the button colour.
class FixedCellDelegate : public QStyledItemDelegate {
 public:
  explicit FixedCellDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (grid_->HasSource() && !index.data(Qt::DisplayRole).isValid()) {
      option->text = grid_->CellText(index.column(), index.row());
      if (!option->text.isEmpty()) option->features |= QStyleOptionViewItem::HasDisplay;
    }
    if (grid_->IsFixedCell(index.column(), index.row()))
      option->backgroundBrush = grid_->palette().button();
  }

 private:
  StringGrid* grid_;
};

}  // namespace

StringGrid::StringGrid(QWidget* parent) : StringGrid(5, 5, parent) {}

StringGrid::StringGrid(int colCount, int rowCount, QWidget* parent) : QTableWidget(parent) {
  ++updating_;
  setColumnCount(std::max(colCount, 0));
  setRowCount(std::max(rowCount, 0));
  --updating_;
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultSectionSize(64);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setItemDelegate(new FixedCellDelegate(this));
  SetEditable(false);
  connect(this, &QTableWidget::itemChanged, this, &StringGrid::OnItemChanged);
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    if (updating_ == 0 && row >= 0 && col >= 0) emit SelectCell(col, row);
  });
}

QTableWidgetItem* StringGrid::EnsureItem(int col, int row) {
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem();
    ++updating_;
    setItem(row, col, it);
    --updating_;
  }
  return it;
}

std::string StringGrid::Cells(int col, int row) const { return CellText(col, row).toStdString(); }

QString StringGrid::CellText(int col, int row) const {
  if (!InRange(col, row)) return {};
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : SourceText(col, row);
}

QString StringGrid::SourceText(int col, int row) const { return source_ ? source_(col, row) : QString(); }

void StringGrid::SetSource(int colCount, int rowCount, CellSource source) {
  ++updating_;
  source_ = nullptr;
  clearContents();
  setColumnCount(std::max(colCount, 0));
  setRowCount(std::max(rowCount, 0));
  source_ = std::move(source);
  sourceRow_ = 0;
  --updating_;
  viewport()->update();
  if (!source_) return;
  if (!materialize_) {
    materialize_ = new QTimer(this);
    materialize_->setInterval(0);
    connect(materialize_, &QTimer::timeout, this, [this] { MaterializeSome(); });
  }
  materialize_->start();
}

void StringGrid::MaterializeSome() {
  constexpr int kRowsAtOnce = 2000;
  if (!source_) {
    materialize_->stop();
    return;
  }
  const int rows = rowCount(), cols = columnCount();
  const int end = std::min(rows, sourceRow_ + kRowsAtOnce);
  // Each new item is announced as usual: assistive tools learn the cell's
  // text from that (the text drawn does not change).
  ++updating_;
  for (int r = sourceRow_; r < end; ++r)
    for (int c = 0; c < cols; ++c) {
      if (item(r, c)) continue;
      const QString text = source_(c, r);
      if (!text.isEmpty()) setItem(r, c, new QTableWidgetItem(text));
    }
  --updating_;
  sourceRow_ = end;
  if (sourceRow_ >= rows) {
    source_ = nullptr;
    materialize_->stop();
  }
}

bool StringGrid::SetCells(int col, int row, const QString& text) {
  if (!InRange(col, row)) return false;
  QTableWidgetItem* it = item(row, col);
  if (!it && text.isEmpty() && SourceText(col, row).isEmpty()) return true;
  it = EnsureItem(col, row);
  ++updating_;
  it->setText(text);
  --updating_;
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
  setColumnCount(std::max(n, 0));
  --updating_;
}

void StringGrid::SetRowCount(int n) {
  ++updating_;
  setRowCount(std::max(n, 0));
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
  col2 = std::min(col2, columnCount() - 1);
  row2 = std::min(row2, rowCount() - 1);
  ++updating_;
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c) {
      if (QTableWidgetItem* it = item(r, c)) it->setText(QString());
      else if (!SourceText(c, r).isEmpty()) EnsureItem(c, r);  // an empty item hides the source's text
    }
  --updating_;
}

void StringGrid::Clear() {
  source_ = nullptr;
  if (materialize_) materialize_->stop();
  ClearRange(0, 0, columnCount() - 1, rowCount() - 1);
  viewport()->update();
}

void StringGrid::ClearRows(int fromRow, int toRow) { ClearRange(0, fromRow, columnCount() - 1, toRow); }

void StringGrid::ClearNormalCells() {
  ClearRange(fixedCols_, fixedRows_, columnCount() - 1, rowCount() - 1);
}

bool StringGrid::AddCheckBox(int col, int row, bool checked) {
  if (!InRange(col, row)) return false;
  QTableWidgetItem* it = EnsureItem(col, row);
  ++updating_;
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  it->setData(kCheckCacheRole, checked);
  --updating_;
  return true;
}

void StringGrid::RemoveCheckBox(int col, int row) {
  if (!InRange(col, row)) return;
  QTableWidgetItem* it = item(row, col);
  if (!it) return;
  ++updating_;
  it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
  it->setData(Qt::CheckStateRole, QVariant());
  it->setData(kCheckCacheRole, QVariant());
  --updating_;
}

bool StringGrid::HasCheckBox(int col, int row) const {
  if (!InRange(col, row)) return false;
  const QTableWidgetItem* it = item(row, col);
  return it && (it->flags() & Qt::ItemIsUserCheckable) && it->data(Qt::CheckStateRole).isValid();
}

bool StringGrid::GetCheckBoxState(int col, int row) const {
  return HasCheckBox(col, row) && item(row, col)->checkState() == Qt::Checked;
}

bool StringGrid::SetCheckBoxState(int col, int row, bool checked) {
  if (!HasCheckBox(col, row)) return false;
  QTableWidgetItem* it = item(row, col);
  ++updating_;
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  it->setData(kCheckCacheRole, checked);
  --updating_;
  return true;
}

void StringGrid::SetEditable(bool editable) {
  editable_ = editable;
  setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                           : QAbstractItemView::NoEditTriggers);
}

bool StringGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A cell that may not be edited still passes the event to its check box;
  // without an edit trigger no editor opens.
  if (index.isValid() && (!editable_ || IsFixedCell(index.column(), index.row())))
    return QTableWidget::edit(index, QAbstractItemView::NoEditTriggers, event);
  return QTableWidget::edit(index, trigger, event);
}

void StringGrid::SetCurrentCell(int col, int row) {
  if (InRange(col, row)) setCurrentCell(row, col);
}

void StringGrid::OnItemChanged(QTableWidgetItem* it) {
  if (updating_ > 0 || !it) return;
  const int row = it->row(), col = it->column();
  if (row < 0 || col < 0) return;
  const QVariant state = it->data(Qt::CheckStateRole);
  if ((it->flags() & Qt::ItemIsUserCheckable) && state.isValid()) {
    const bool checked = it->checkState() == Qt::Checked;
    const QVariant known = it->data(kCheckCacheRole);
    if (!known.isValid() || known.toBool() != checked) {
      ++updating_;
      it->setData(kCheckCacheRole, checked);
      --updating_;
      emit CheckBoxClick(col, row, checked);
      return;
    }
  }
  emit EditText(col, row, it->text());
}

CellTable StringGrid::Contents() const {
  const int rows = rowCount(), cols = columnCount();
  CellTable table(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(cols)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      table[r][c] = CellText(c, r).toStdString();
  return table;
}

std::string StringGrid::ClipboardText() const { return TabSeparatedText(Contents(), columnCount()); }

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
