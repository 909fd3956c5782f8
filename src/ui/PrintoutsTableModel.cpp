/*
 * Presents an in-memory printout table to Qt item views without copying it. Each constructor fixes
 * the column list, and Bind wraps the table's count, field-read and sort calls in three functions
 * that rowCount, data and sort call on demand. The table is held only by reference inside those
 * functions, so it must outlive the model. Any change made to it outside sort needs BeginChange
 * and EndChange around it.
 */
#include "PrintoutsTableModel.h"

#include "base/Cp1250.h"
#include "base/DateTime.h"

namespace quorvel::ui {

namespace {

// One template serves both table types, so the rest of the model never needs to know which kind it
// reads.
template <class TRow>
void Bind(TMemTable<TRow>& table, std::function<std::size_t()>& count,
          std::function<TFieldValue(std::size_t, std::string_view)>& value,
          std::function<void(std::string_view, bool)>& sort) {
  count = [&table] { return table.RecordCount(); };
  value = [&table](std::size_t row, std::string_view field) { return table.FieldValue(row, field); };
  sort = [&table](std::string_view field, bool ascending) { table.SortBy(field, ascending); };
}

}  // namespace

PrintoutsTableModel::PrintoutsTableModel(TPrintoutsSet& table, QObject* parent)
    : QAbstractTableModel(parent),
      columns_{{"PrintoutNo", QStringLiteral("Nr Raportu dobowego")},
               {"Date", QStringLiteral("Data")},
               {"File", QStringLiteral("Plik")}} {
  Bind(table, count_, value_, sort_);
}

PrintoutsTableModel::PrintoutsTableModel(TRCPSet& table, QObject* parent)
    : QAbstractTableModel(parent),
      columns_{{"PrintoutNo", QStringLiteral("Nr wydruku")},
               {"RCPNo", QStringLiteral("Nr dokumentu")},
               {"Type", QStringLiteral("Typ")},
               {"Date", QStringLiteral("Data")}} {
  Bind(table, count_, value_, sort_);
}

// A flat table: only the invisible root has children.
int PrintoutsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(count_());
}

int PrintoutsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PrintoutsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columnCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  // A view may paint while a long search is still filling the table.
  if (row >= count_()) return {};
  // Numbers are right-aligned and everything else left-aligned, decided by the type the field
  // holds in this row.
  if (role == Qt::TextAlignmentRole) {
    const bool number = std::holds_alternative<int32_t>(value_(row, columns_[static_cast<std::size_t>(index.column())].Field));
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const TFieldValue v = value_(row, columns_[static_cast<std::size_t>(index.column())].Field);
  if (const auto* n = std::get_if<int32_t>(&v)) return *n;
  // A zero date shows as an empty cell rather than as a formatted date.
  if (const auto* d = std::get_if<TDateTime>(&v))
    return *d == 0 ? QString() : QString::fromStdString(ShortDateStr(*d));
  // Text fields are held in CP1250 and are converted to UTF-8 before they reach Qt.
  return QString::fromStdString(Cp1250ToUtf8(std::get<AnsiString>(v)));
}

QVariant PrintoutsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return columns_[static_cast<std::size_t>(section)].Title;
}

Qt::ItemFlags PrintoutsTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PrintoutsTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  // Sorting reorders the table's own rows, so every index the views hold becomes stale; the reset
  // makes them read all rows again.
  beginResetModel();
  sort_(columns_[static_cast<std::size_t>(column)].Field, order == Qt::AscendingOrder);
  endResetModel();
}

}  // namespace quorvel::ui
