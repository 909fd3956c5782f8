// A grid's model over one of the browser's in-memory tables. The rows are read where they lie,
// so a list of hundreds of thousands of printouts shows at once; a click on a column title sorts
// the table itself with its own sort.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

#include "archive/PrintoutIndex.h"

namespace quorvel::ui {

class PrintoutsTableModel : public QAbstractTableModel {
 public:
  struct TColumn {
    const char* Field;  // the table's field name
    QString Title;
  };

  // The file list: "Nr Raportu dobowego", "Data", "Plik".
  PrintoutsTableModel(TPrintoutsSet& table, QObject* parent = nullptr);
  // The printout list: "Nr wydruku", "Nr dokumentu", "Typ", "Data".
  PrintoutsTableModel(TRCPSet& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Around every change the browser makes to the table: the views let go of the old rows first.
  void BeginChange() { beginResetModel(); }
  void EndChange() { endResetModel(); }

 private:
  std::vector<TColumn> columns_;
  std::function<std::size_t()> count_;
  std::function<TFieldValue(std::size_t row, std::string_view field)> value_;
  std::function<void(std::string_view field, bool ascending)> sort_;
};

}  // namespace quorvel::ui
