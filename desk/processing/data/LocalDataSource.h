#pragma once

#include <array>
#include <memory>

#include "desk/processing/data/DeskDataSource.h"
#include "platform/tables/Database.h"

namespace platform {
class Table;
namespace detail {
class Connection;
}
}  // namespace platform

namespace desk {

// The watched tables through the tables layer of this machine. The
// subscription is a filter on the phones, sent as bound values; with no
// abonent taking part there is no filter and every row shows.
class LocalDataSource final : public DeskDataSource {
 public:
  explicit LocalDataSource(platform::Database db);
  ~LocalDataSource() override;

  bool Remote() const override { return false; }
  QString Describe() const override { return db_.Describe(); }
  void Open(int table) override;
  bool IsOpen(int table) const override;
  void Close(int table) override;
  bool Subscribe(int table, const QList<Abonent>& abonents) override;
  TableMark Mark(int table, int position) override;
  QList<DeskRow> RowsAfter(int table, int position, int limit) override;
  QList<DeskRow> AbonentRowsAfter(const QString& phone, int position, int upto, int limit) override;
  void InsertSend(const QString& phone, const QString& message) override;
  void InsertCommand(const QString& command) override;
  // Locally nothing is sent anywhere: always false.
  bool ChangePassword(const QString&, const QString&, const QString&) override { return false; }

 private:
  platform::detail::Connection& Conn(int table, const char* op);
  bool Visible(int table, const QString& phone) const;
  static QList<DeskRow> Read(int table, platform::detail::Connection& c, const QString& sql,
                             const QVariantList& values);

  platform::Database db_;
  struct Slot {
    std::unique_ptr<platform::Table> table;  // the open state and the inserts
    std::unique_ptr<platform::detail::Connection> query;
    QStringList phones;  // the filter; empty: none
  };
  std::array<Slot, kDeskTableCount> slots_;
};

}  // namespace desk
