// The string grid: column-first cell addressing, counts, fixed cells, clearing,
// check boxes, the clipboard text and the text and workbook saves.
#include "platform/Grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvane {
namespace widgets_test {

int ReadXlsxRaw(const std::string& path, std::string* output);  // WorkbookTest.cpp

namespace {

// The hourly summary as the scoring window fills it.
void FillSummary(StringGrid& g) {
  g.SetColCount(5);
  g.SetRowCount(4);
  const char* head[] = {"Hour", "Wake", "NREMS", "REMS", "Seconds"};
  for (int c = 0; c < 5; ++c) g.SetCells(c, 0, head[c]);
  g.SetCells(0, 1, "1");
  g.SetCells(1, 1, "  30.00");
  g.SetCells(2, 1, "  30.00");
  g.SetCells(3, 1, "   0.00");
  g.SetCells(4, 1, "3600");
  g.SetCells(0, 2, "2");
  g.SetCells(1, 2, "  15.00");
  g.SetCells(4, 2, "900");
}

TEST(StringGrid, CellsAreAddressedColumnFirst) {
  StringGrid g(4, 3);
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_TRUE(g.SetCells(3, 1, "col 3 row 1"));
  EXPECT_EQ(g.Cells(3, 1), "col 3 row 1");
  // The view's (row, column), as assistive tools read it.
  EXPECT_EQ(g.model()->data(g.model()->index(1, 3)).toString(), "col 3 row 1");
  EXPECT_EQ(g.model()->data(g.model()->index(1, 3), Qt::AccessibleTextRole).toString(), "col 3 row 1");
  EXPECT_EQ(g.Cells(1, 3), "");
  g.SetCells(0, 2, std::string("\xC2\xB5V"));
  EXPECT_EQ(g.CellText(0, 2), QString::fromUtf8("\xC2\xB5V"));
  g.SetCells(1, 0, QStringLiteral("Wake"));
  EXPECT_EQ(g.Cells(1, 0), "Wake");
  g.SetCells(1, 0, "");
  EXPECT_EQ(g.Cells(1, 0), "");
  // Outside the grid: nothing changes, reads are empty.
  for (auto [c, r] : std::vector<std::pair<int, int>>{{4, 0}, {0, 3}, {-1, 0}, {0, -1}}) {
    EXPECT_FALSE(g.SetCells(c, r, "x")) << c << "," << r;
    EXPECT_EQ(g.Cells(c, r), "");
  }
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.RowCount(), 3);
}

TEST(StringGrid, CountsGrowAndShrink) {
  StringGrid g;
  EXPECT_EQ(g.ColCount(), 5);
  EXPECT_EQ(g.RowCount(), 5);
  g.SetCells(4, 4, "corner");
  g.SetCells(1, 1, "kept");
  g.SetRowCount(500);
  EXPECT_EQ(g.Cells(4, 4), "corner");
  EXPECT_TRUE(g.SetCells(2, 499, "last"));
  g.SetRowCount(3);
  g.SetColCount(2);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.ColCount(), 2);
  EXPECT_EQ(g.Cells(1, 1), "kept");
  g.SetRowCount(600);  // grown again: the dropped cells are empty
  g.SetColCount(5);
  EXPECT_EQ(g.Cells(4, 4), "");
  EXPECT_EQ(g.Cells(2, 499), "");
  g.SetRowCount(-4);
  EXPECT_EQ(g.RowCount(), 0);
  EXPECT_EQ(g.Cells(0, 0), "");
  EXPECT_EQ(g.ClipboardText(), "");
}

TEST(StringGrid, FixedCellsAreNeverEdited) {
  // An open editor shows up as the cell's index widget.
  auto editing = [](StringGrid& grid, int col, int row) {
    const QModelIndex index = grid.model()->index(row, col);
    grid.setCurrentIndex(index);
    grid.edit(index);
    const bool open = grid.indexWidget(index) != nullptr;
    grid.setCurrentIndex(QModelIndex());  // leaving the cell closes its editor
    QApplication::processEvents();
    return open;
  };
  StringGrid g(3, 3);
  EXPECT_EQ(g.FixedRows(), 1);
  EXPECT_EQ(g.FixedCols(), 1);
  EXPECT_FALSE(g.Editable());
  g.show();
  EXPECT_FALSE(editing(g, 1, 1));  // not editable
  g.SetEditable(true);
  EXPECT_FALSE(editing(g, 1, 0));  // fixed row
  EXPECT_FALSE(editing(g, 0, 2));  // fixed column
  EXPECT_TRUE(editing(g, 1, 1));
  g.SetFixedRows(2);
  EXPECT_FALSE(editing(g, 1, 1));

  StringGrid none(3, 3);
  none.SetFixedRows(0);
  none.SetFixedCols(0);
  EXPECT_FALSE(none.IsFixedCell(0, 0));
  none.SetEditable(true);
  none.show();
  EXPECT_TRUE(editing(none, 0, 0));
}

TEST(StringGrid, ClearingKeepsShapeAndCheckBoxes) {
  StringGrid g(3, 6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) g.SetCells(c, r, std::to_string(c) + "/" + std::to_string(r));
  g.AddCheckBox(2, 3, true);
  g.ClearRows(2, 3);
  EXPECT_EQ(g.Cells(0, 1), "0/1");
  EXPECT_EQ(g.Cells(0, 2), "");
  EXPECT_EQ(g.Cells(2, 3), "");
  EXPECT_EQ(g.Cells(0, 4), "0/4");
  EXPECT_TRUE(g.GetCheckBoxState(2, 3));
  g.ClearRows(5, 100);  // clipped
  g.ClearRows(-10, -1);
  EXPECT_EQ(g.Cells(1, 5), "");
  EXPECT_EQ(g.Cells(1, 4), "1/4");
  g.ClearNormalCells();
  EXPECT_EQ(g.Cells(1, 0), "1/0");
  EXPECT_EQ(g.Cells(0, 4), "0/4");
  EXPECT_EQ(g.Cells(1, 4), "");
  g.Clear();
  EXPECT_EQ(g.Cells(0, 0), "");
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.RowCount(), 6);
  EXPECT_TRUE(g.HasCheckBox(2, 3));
}

// Tab never stays in a grid: with or without Ctrl, from a cell or from an
// open editor (whose text is kept), the focus goes to the next or previous
// control; the arrow keys move the current cell.
TEST(StringGrid, TabLeavesTheGridAndArrowsMoveWithin) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  auto* g = new StringGrid(4, 4, &window);
  auto* after = new QPushButton(QStringLiteral("After"), &window);
  for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(g), static_cast<QWidget*>(after)})
    layout->addWidget(w);
  g->SetEditable(true);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* expected;
  };
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, after},
      {Qt::Key_Backtab, Qt::ShiftModifier, before},
      {Qt::Key_Tab, Qt::ControlModifier, after},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.modifiers | c.key).toString().toStdString());
    g->setFocus();
    g->SetCurrentCell(1, 1);
    ASSERT_TRUE(g->hasFocus());
    QTest::keyClick(g, c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), c.expected);
  }

  // Arrows move the current cell and keep the focus.
  g->setFocus();
  g->SetCurrentCell(1, 1);
  QTest::keyClick(g, Qt::Key_Right);
  QTest::keyClick(g, Qt::Key_Down);
  EXPECT_EQ(g->Col(), 2);
  EXPECT_EQ(g->Row(), 2);
  EXPECT_TRUE(g->hasFocus());

  // Tab in a cell's editor: the text is kept and the focus leaves the grid.
  g->SetCurrentCell(2, 1);
  g->edit(g->currentIndex());
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("typed"));
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(g->Cells(2, 1), "typed");
  EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST(StringGrid, CheckBoxes) {
  StringGrid g(4, 4);
  QSignalSpy clicks(&g, &StringGrid::CheckBoxClick);
  QSignalSpy edits(&g, &StringGrid::EditText);
  EXPECT_FALSE(g.HasCheckBox(3, 1));
  EXPECT_FALSE(g.GetCheckBoxState(3, 1));
  EXPECT_TRUE(g.AddCheckBox(3, 1, false));
  EXPECT_TRUE(g.HasCheckBox(3, 1));
  EXPECT_FALSE(g.GetCheckBoxState(3, 1));
  EXPECT_TRUE(g.SetCheckBoxState(3, 1, true));
  EXPECT_TRUE(g.GetCheckBoxState(3, 1));
  g.SetCells(3, 1, "Use");  // text and box side by side
  EXPECT_TRUE(g.GetCheckBoxState(3, 1));
  EXPECT_EQ(g.Cells(3, 1), "Use");
  EXPECT_TRUE(g.AddCheckBox(3, 1, false));  // adding again sets the state
  EXPECT_FALSE(g.GetCheckBoxState(3, 1));
  EXPECT_EQ(clicks.count(), 0);  // nothing the program did counts as a click
  EXPECT_EQ(edits.count(), 0);

  // The user toggles it (the view sets the cell's check state).
  EXPECT_EQ(g.model()->data(g.model()->index(1, 3), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(g.model()->flags(g.model()->index(1, 3)) & Qt::ItemIsUserCheckable);
  g.model()->setData(g.model()->index(1, 3), Qt::Checked, Qt::CheckStateRole);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 3);
  EXPECT_EQ(clicks[0][1].toInt(), 1);
  EXPECT_TRUE(clicks[0][2].toBool());
  EXPECT_TRUE(g.GetCheckBoxState(3, 1));
  EXPECT_EQ(edits.count(), 0);

  // ...and from the keyboard, on a grid that is not editable.
  g.show();
  g.setFocus();
  g.SetCurrentCell(3, 1);
  QTest::keyClick(&g, Qt::Key_Space);
  EXPECT_FALSE(g.GetCheckBoxState(3, 1));
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_FALSE(clicks[1][2].toBool());

  g.RemoveCheckBox(3, 1);
  EXPECT_FALSE(g.HasCheckBox(3, 1));
  EXPECT_FALSE(g.GetCheckBoxState(3, 1));
  EXPECT_FALSE(g.SetCheckBoxState(3, 1, true));
  EXPECT_EQ(g.Cells(3, 1), "Use");
  g.RemoveCheckBox(2, 2);  // none there: harmless
  EXPECT_FALSE(g.AddCheckBox(4, 0, true));
  EXPECT_FALSE(g.GetCheckBoxState(-1, 0));

  // A user's edit of the text is reported as such.
  g.model()->setData(g.model()->index(1, 3), QStringLiteral("typed"), Qt::EditRole);
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits[0][2].toString(), "typed");
}

TEST(StringGrid, SelectCellFollowsTheCurrentCell) {
  StringGrid g(3, 3);
  QSignalSpy spy(&g, &StringGrid::SelectCell);
  g.SetCurrentCell(2, 1);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 2);
  EXPECT_EQ(spy[0][1].toInt(), 1);
  EXPECT_EQ(g.Col(), 2);
  EXPECT_EQ(g.Row(), 1);
  g.SetCurrentCell(5, 5);  // outside: ignored
  EXPECT_EQ(spy.count(), 1);
}

TEST(StringGrid, CopyPutsTheWholeGridOnTheClipboard) {
  StringGrid g;
  FillSummary(g);
  const std::string want =
      "Hour\tWake\tNREMS\tREMS\tSeconds\n"
      "1\t  30.00\t  30.00\t   0.00\t3600\n"
      "2\t  15.00\t\t\t900\n"
      "\t\t\t\t\n";
  EXPECT_EQ(g.ClipboardText(), want);
  QApplication::clipboard()->clear();
  g.CopyToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), want);
}

class GridFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morvane-grid-test-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(GridFiles, SaveAsTextWritesColumnsFromOne) {
  StringGrid g;
  FillSummary(g);
  const std::string path = (dir_ / "Summary.txt").string();
  ASSERT_TRUE(g.SaveAsText(path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(),
            "Wake,NREMS,REMS,Seconds,\n"
            "  30.00,  30.00,   0.00,3600,\n"
            "  15.00,,,900,\n");
  ASSERT_TRUE(g.SaveAsText(path, 2, 3));
  std::ifstream again(path, std::ios::binary);
  std::stringstream t;
  t << again.rdbuf();
  EXPECT_EQ(t.str(), "Wake,NREMS,\n  30.00,  30.00,\n");
  EXPECT_FALSE(g.SaveAsText((dir_ / "missing" / "x.txt").string()));
}

TEST_F(GridFiles, SaveToXLSStoresNumbersAsNumbers) {
  StringGrid g;
  FillSummary(g);
  const std::string path = (dir_ / "Summary.xlsx").string();
  std::string error;
  ASSERT_TRUE(g.SaveToXLS(path, &error)) << error;
  std::string out;
  const int status = ReadXlsxRaw(path, &out);
  if (status < 0) GTEST_SKIP() << out;
  ASSERT_EQ(status, 1) << out;
  for (const char* line : {"A1\ts\t\"Hour\"", "E1\ts\t\"Seconds\"", "A2\tn\t1.0", "B2\tn\t30.0",
                           "E2\tn\t3600.0", "B3\tn\t15.0", "E3\tn\t900.0"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  EXPECT_EQ(out.find("C3\t"), std::string::npos) << out;
  EXPECT_FALSE(g.SaveToXLS((dir_ / "missing" / "x.xlsx").string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace widgets_test
}  // namespace morvane

namespace morvane {
namespace {

// An assistive tool holds a persistent index for every cell it has read. Qt
// keeps them in a hash table that probes linearly, keyed by (row << 4) +
// column + internal id: the indexes of a grid wider than 16 columns must not
// share hash values, or every one made or dropped walks past the others
// (closing a read statistics list took minutes; see bench/gui/grid.cpp).
TEST(StringGrid, TheIndexesOfAWideGridHashApart) {
  for (const int cols : {10, 60, 100}) {
    StringGrid grid(cols, 200);
    std::set<std::size_t> hashes, buckets;
    for (int r = 0; r < grid.RowCount(); ++r)
      for (int c = 0; c < cols; ++c) {
        const std::size_t h = qHash(grid.model()->index(r, c));
        hashes.insert(h);
        buckets.insert(h & 0x3fff);
      }
    const std::size_t cells = static_cast<std::size_t>(cols) * 200;
    EXPECT_EQ(hashes.size(), cells) << cols << " columns";
    // Spread like random values over 16,384 buckets, not packed into a few.
    const double expected = 16384.0 * (1.0 - std::exp(-static_cast<double>(cells) / 16384.0));
    EXPECT_GT(static_cast<double>(buckets.size()), 0.9 * expected) << cols << " columns";
  }
}

// The cells an assistive tool has read still name their own cells after the
// grid changed, and the grid ends with them.
TEST(StringGrid, CellsReadByAnAssistiveToolFollowTheGrid) {
  QAccessible::setActive(true);
  {
    StringGrid grid(40, 30);
    const auto name = [](int c, int r) { return QString::number(r) + "," + QString::number(c); };
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) grid.SetCells(c, r, name(c, r));
    grid.show();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) {
        QAccessibleInterface* cell = cells->cellAt(r, c);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->text(QAccessible::Name), name(c, r));
      }
    grid.SetRowCount(20);
    grid.SetCells(39, 19, "changed");
    EXPECT_EQ(cells->cellAt(19, 39)->text(QAccessible::Name), "changed");
    EXPECT_EQ(cells->cellAt(19, 38)->text(QAccessible::Name), name(38, 19));
    EXPECT_EQ(cells->rowCount(), 20);
  }
  QAccessible::setActive(false);
}

TEST(StringGrid, ASourceShowsItsCellsUntilACellIsSetOrTheGridCleared) {
  StringGrid g;
  g.SetSource(3, 50000, [](int col, int row) { return QStringLiteral("%1:%2").arg(col).arg(row); });
  EXPECT_TRUE(g.HasSource());
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.RowCount(), 50000);
  EXPECT_EQ(g.Cells(2, 49999), "2:49999");
  // What assistive tools read, at once and for every row.
  EXPECT_EQ(g.model()->data(g.model()->index(49999, 2), Qt::AccessibleTextRole).toString(), "2:49999");
  EXPECT_EQ(g.Cells(3, 0), "");  // outside
  // A cell's own text overrides the source, an empty one too.
  g.SetCells(1, 7, "own");
  g.SetCells(0, 7, "");
  EXPECT_EQ(g.Cells(1, 7), "own");
  EXPECT_EQ(g.Cells(0, 7), "");
  EXPECT_EQ(g.Cells(2, 7), "2:7");
  g.ClearRows(0, 0);
  EXPECT_EQ(g.Cells(1, 0), "");
  EXPECT_EQ(g.Cells(1, 1), "1:1");
  // Copy and save read what the grid shows.
  g.SetRowCount(2);
  EXPECT_EQ(g.ClipboardText(), "\t\t\n0:1\t1:1\t2:1\n");
  g.Clear();
  EXPECT_FALSE(g.HasSource());
  EXPECT_EQ(g.Cells(2, 1), "");
}

TEST(StringGrid, ANewSourceReplacesTheListAndKeepsTheCurrentCell) {
  StringGrid g;
  g.SetSource(2, 9000, [](int col, int row) { return col == 0 ? QString::number(row) : QString(); });
  g.SetCells(0, 8000, "own");
  g.AddCheckBox(1, 5, true);
  EXPECT_EQ(g.Cells(0, 8000), "own");
  EXPECT_EQ(g.Cells(0, 17), "17");
  QSignalSpy select(&g, &StringGrid::SelectCell);
  g.SetCurrentCell(1, 4000);
  ASSERT_EQ(select.count(), 1);
  // A new list: nothing of the old one's own cells stays, the current cell
  // does where the new list has it, and no signal tells of it.
  g.SetSource(3, 5000, [](int col, int row) { return QStringLiteral("n%1:%2").arg(col).arg(row); });
  EXPECT_EQ(g.Cells(0, 4000), "n0:4000");
  EXPECT_FALSE(g.HasCheckBox(1, 5));
  EXPECT_EQ(g.Col(), 1);
  EXPECT_EQ(g.Row(), 4000);
  g.SetSource(3, 10, [](int, int) { return QStringLiteral("x"); });
  EXPECT_EQ(select.count(), 1);
  // The counts shrink and grow around a source as around own cells.
  g.SetCells(2, 9, "own");
  g.SetRowCount(5);
  g.SetRowCount(10);
  EXPECT_EQ(g.Cells(2, 9), "x");
}

TEST(StringGrid, ReadOnlyColumnsAndClicks) {
  StringGrid g(3, 3);
  g.SetEditable(true);
  g.SetColReadOnly(1, true);
  QAbstractItemModel* m = g.model();
  EXPECT_TRUE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);  // fixed row
  g.SetColReadOnly(1, false);
  EXPECT_TRUE(m->flags(m->index(1, 1)) & Qt::ItemIsEditable);

  QSignalSpy clicks(&g, &StringGrid::CellClick);
  g.resize(400, 200);
  g.show();
  QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(m->index(2, 1)).center());
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 1);  // column first
  EXPECT_EQ(clicks[0][1].toInt(), 2);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace widgets_test {
namespace {

// Where the text of cell (col, row) left ink: the box of pixels that differ
// from the cell's background (its middle pixel's colour at the left edge).
QRect InkOf(const QImage& image, const StringGrid& g, int col, int row) {
  const QRect cell = g.visualRect(g.model()->index(row, col)).translated(g.viewport()->pos());
  const QRgb background = image.pixel(cell.left() + 1, cell.center().y());
  QRect ink;
  for (int y = cell.top() + 1; y < cell.bottom(); ++y)
    for (int x = cell.left() + 1; x < cell.right(); ++x)
      if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
  return ink;
}

// Plain cells are drawn from laid-out texts kept for reuse: they must look as
// the style draws them (the same ink within a pixel), fixed cells in the
// button colour, and texts too wide for their cell still elided by the style.
TEST(StringGrid, PlainCellsLookAsTheStyleDrawsThem) {
  StringGrid g(4, 3);
  g.resize(400, 150);
  const char* texts[] = {"20.5", "Segments", "  33.33", "WWWWWWWWWWWWWWWWWWWW"};
  for (int c = 1; c < 4; ++c) g.SetCells(c, 1, texts[c]);
  g.SetCells(1, 2, texts[0]);
  g.SetCells(0, 0, "Hour");
  g.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
  const QImage fast = g.grab().toImage();
  g.setItemDelegate(new QStyledItemDelegate(&g));
  const QImage styled = g.grab().toImage();
  for (const auto& [col, row] : {std::pair{1, 1}, {2, 1}, {1, 2}, {3, 1}}) {
    const QRect a = InkOf(fast, g, col, row), b = InkOf(styled, g, col, row);
    SCOPED_TRACE(::testing::Message() << "cell " << col << "," << row);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_LE(std::abs(a.left() - b.left()), 1);
    EXPECT_LE(std::abs(a.right() - b.right()), 1);
    EXPECT_LE(std::abs(a.top() - b.top()), 1);
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1);
  }
  const QRect fixed = g.visualRect(g.model()->index(0, 2)).translated(g.viewport()->pos());
  EXPECT_EQ(QColor(fast.pixel(fixed.center())), g.palette().button().color());
}

TEST(StringGrid, FittingWidensAColumnToItsWidestTextAndNeverNarrowsOne) {
  StringGrid g(4, 3);
  for (int c = 0; c < 4; ++c) g.SetColWidth(c, 40);
  g.SetCells(0, 0, "Time (h)");
  g.SetCells(1, 1, "18386.123456789");
  g.SetCells(2, 2, "line\nthe longer second line");
  g.AddCheckBox(3, 1, true);
  g.SetCells(3, 1, "12.5-13.0 Hz");
  g.SetColWidth(3, 500);
  const QFontMetrics fm(g.font());
  g.FitColumns();
  EXPECT_GT(g.ColWidth(0), fm.horizontalAdvance("Time (h)"));
  EXPECT_GT(g.ColWidth(1), fm.horizontalAdvance("18386.123456789"));
  EXPECT_GT(g.ColWidth(2), fm.horizontalAdvance("the longer second line"));
  EXPECT_LT(g.ColWidth(2), fm.horizontalAdvance("line the longer second line"));  // the widest line, not the text
  EXPECT_EQ(g.ColWidth(3), 500);  // wide enough already
  EXPECT_EQ(g.TextWidthOf(0), g.ColWidth(0));
  EXPECT_EQ(g.TextWidthOf(-1), 0);
  EXPECT_EQ(g.TextWidthOf(9), 0);
  // A check box takes room beside its text.
  StringGrid h(1, 2);
  h.SetCells(0, 1, "12.5-13.0 Hz");
  const int plain = h.TextWidthOf(0);
  h.AddCheckBox(0, 1, false);
  EXPECT_GT(h.TextWidthOf(0), plain);
}

TEST(StringGrid, AnAutoFitGridFitsItselfOnceTheProgramHasFilledIt) {
  StringGrid g(3, 3);
  for (int c = 0; c < 3; ++c) g.SetColWidth(c, 30);
  g.SetAutoFit(true);
  g.SetCells(1, 1, "Out-Cluster and more");
  EXPECT_EQ(g.ColWidth(1), 30);  // not in the middle of the filling
  QCoreApplication::processEvents();
  EXPECT_GT(g.ColWidth(1), QFontMetrics(g.font()).horizontalAdvance("Out-Cluster and more"));
  EXPECT_EQ(g.ColWidth(0), 30);  // an empty column keeps its width
  // A list shown from a source is measured too.
  g.SetSource(3, 5000, [](int col, int row) { return col == 2 && row == 7 ? QStringLiteral("In-Cluster, long") : QString(); });
  QCoreApplication::processEvents();
  EXPECT_GT(g.ColWidth(2), QFontMetrics(g.font()).horizontalAdvance("In-Cluster, long"));
  g.SetAutoFit(false);
  g.SetCells(0, 0, "a rather long caption now");
  QCoreApplication::processEvents();
  EXPECT_EQ(g.ColWidth(0), 30);
}

}  // namespace
}  // namespace widgets_test
}  // namespace morvane
