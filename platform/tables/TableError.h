#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// Every failure of the table layer: which table, which operation, and what the
// engine said. what() gives "<table>: <operation>: <detail>" in UTF-8.
class TableError : public std::runtime_error {
 public:
  TableError(const QString& table, const QString& operation, const QString& detail);

  const QString& Table() const { return table_; }
  const QString& Operation() const { return operation_; }
  const QString& Detail() const { return detail_; }
  QString Text() const { return QString::fromUtf8(what()); }

 private:
  QString table_;
  QString operation_;
  QString detail_;
};

}  // namespace platform
