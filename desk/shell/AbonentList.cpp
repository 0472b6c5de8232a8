#include "desk/shell/AbonentList.h"

#include "core/tables/Schema.h"
#include "desk/shell/AbonentTexts.h"
#include "platform/prompt/Prompter.h"
#include "platform/tables/Table.h"

namespace desk {

namespace {
const QString kPhone = QStringLiteral("Phone");
const QString kImsi = QStringLiteral("IMSI");
const QString kPassword = QStringLiteral("UserPassword");
const QString kObjectInfo = QStringLiteral("ObjectInfo");
const QString kOther = QStringLiteral("Other");
const QString kManage = QStringLiteral("Manage");
}  // namespace

AbonentList::AbonentList(panel::StatusSink& status, const core::Clock* clock) : status_(status), codec_(status, clock) {}

AbonentList::~AbonentList() = default;

void AbonentList::Tell(QStringView text) { status_.ShowStatusMessage(text.toString()); }

bool AbonentList::Open(const platform::Database& db) {
  Close();
  const platform::TableDef& def = core::SharedTableDef(QString::fromLatin1(core::kUsersTable));
  try {
    local_ = std::make_unique<platform::Table>(db, def);
    control_ = std::make_unique<platform::Table>(db, def);
    local_->Open();
    control_->Open();
  } catch (const platform::TableError&) {
    Close();
    return false;
  }
  Refresh();
  return true;
}

void AbonentList::Close() {
  control_.reset();
  local_.reset();
  rows_.clear();
  readRows_.clear();
  readPrefix_.reset();
}

bool AbonentList::IsOpen() const { return local_ && local_->IsOpen() && control_ && control_->IsOpen(); }

void AbonentList::SetSort(AbonentSort sort) {
  sort_ = sort;
  Refresh();
}

void AbonentList::StartFilter(AbonentFilter mode) {
  filterMode_ = mode;
  filtering_ = true;
  Refresh();
}

void AbonentList::SetFilterText(const QString& text) {
  if (!filtering_) return;
  filterText_ = text;
  // Typing on: the rows of a longer prefix are among those read for the
  // shorter one, and are taken from them in their order without a read.
  if (readPrefix_ && text.startsWith(*readPrefix_)) {
    NarrowRows();
    return;
  }
  ReadRows();
}

QString AbonentList::FilterField() const {
  switch (filterMode_) {
    case AbonentFilter::Phone: return kPhone;
    case AbonentFilter::Imsi: return kImsi;
    case AbonentFilter::Name: return kObjectInfo;
  }
  return kPhone;
}

void AbonentList::NarrowRows() {
  if (filterText_ == *readPrefix_) {
    rows_ = readRows_;
    return;
  }
  // The same rows as the table's case-sensitive LIKE prefix match: an empty
  // field never begins with a typed text.
  const QString field = FilterField();
  rows_.clear();
  for (const QVariantMap& r : readRows_) {
    const QVariant v = r.value(field);
    if (!v.isNull() && v.toString().startsWith(filterText_)) rows_ << r;
  }
}

void AbonentList::StopFilter() {
  filtering_ = false;
  Refresh();
}

void AbonentList::SetLayers(AbonentLayers* layers) {
  layers_ = layers;
  layered_.clear();
  if (const std::optional<QStringList> all = AllPhones()) layered_ = QSet<QString>(all->begin(), all->end());
}

std::optional<QStringList> AbonentList::AllPhones() {
  if (!local_ || !local_->IsOpen()) return std::nullopt;
  try {
    QStringList phones;
    for (const QVariantMap& r : local_->Select({})) phones << r.value(kPhone).toString();
    return phones;
  } catch (const platform::TableError&) {
    return std::nullopt;
  }
}

std::optional<QVariantMap> AbonentList::FindAbonent(const QString& phone) {
  if (!local_ || !local_->IsOpen()) return std::nullopt;
  try {
    if (!local_->Locate(kPhone, phone)) return std::nullopt;
    return QVariantMap{{kObjectInfo, local_->Value(kObjectInfo)}, {kOther, local_->Value(kOther)}};
  } catch (const platform::TableError&) {
    return std::nullopt;
  }
}

void AbonentList::SyncLayers() {
  if (!layers_) return;
  // A table that cannot be read says nothing of which rows went.
  const std::optional<QStringList> all = AllPhones();
  if (!all) return;
  const QSet<QString> now(all->begin(), all->end());
  for (const QString& gone : layered_ - now) layers_->RemoveAbonentLayers(gone);
  for (const QString& phone : *all)
    if (!layered_.contains(phone)) layers_->EnsureAbonentLayers(phone);
  layered_ = now;
}

void AbonentList::Refresh() {
  SyncLayers();
  ReadRows();
}

void AbonentList::ReadRows() {
  rows_.clear();
  readRows_.clear();
  readPrefix_.reset();
  if (!IsOpen()) return;
  platform::Table::Selection s;
  switch (sort_) {
    case AbonentSort::Phone: break;
    case AbonentSort::Imsi: s.index = QStringLiteral("IMSIIndex"); break;
    case AbonentSort::Manage: s.index = QStringLiteral("ManageIndex"); break;
  }
  if (filtering_) {
    s.prefixField = FilterField();
    s.prefix = filterText_;
  }
  try {
    rows_ = control_->Select(s);
    readRows_ = rows_;
    readPrefix_ = filtering_ ? filterText_ : QString();
  } catch (const platform::TableError& e) {
    Tell(e.Text() + QStringLiteral(" !!!"));
  }
}

QStringList AbonentList::Phones() const {
  QStringList out;
  for (const QVariantMap& r : rows_) out << r.value(kPhone).toString();
  return out;
}

bool AbonentList::Conflicts(const QString& self, const QString& phone, const QString& imsi) {
  if (phone != self && local_->Locate(kPhone, phone)) return true;
  if (imsi.isEmpty()) return false;
  // IMSIIndex is case-insensitive; an IMSI is digits, so exact is enough.
  const QVariant owner = local_->Lookup(kImsi, imsi, kPhone);
  return !owner.isNull() && owner.toString() != self;
}

bool AbonentList::Post(const QString& originalPhone, AbonentEdit& edit) {
  if (!IsOpen()) {
    Tell(texts::kNoAbonentConnection);
    return false;
  }
  // 1. The phone is the key: a bad one is emptied and the row stays in
  // editing, so no abonent is stored without a phone.
  bool phoneBad = false;
  if (edit.phone.size() != 13 || !edit.phone.startsWith(u'+')) {
    phoneBad = true;
    edit.phone.clear();
    Tell(texts::kBadPhone);
  }
  // 2.
  if (!edit.imsi.isEmpty() && edit.imsi.size() != 15) {
    edit.imsi.clear();
    Tell(phoneBad ? texts::kBadPhoneAndImsi : texts::kBadImsi);
  }
  // 3. Only a password typed in this edit is checked and encoded: a stored
  // form is never encoded twice.
  bool passwordBad = false;
  if (edit.passwordTyped && !edit.password.isEmpty()) {
    if (edit.password.size() < kShortestPassword) {
      edit.password.clear();
      edit.passwordTyped = false;
      Tell(texts::kShortPassword);
    } else if (edit.password.size() > kLongestPassword) {
      passwordBad = true;
      Tell(texts::kLongPassword);
    }
  }
  // 4.
  if (!edit.manage) edit.manage = true;
  if (phoneBad || passwordBad) return false;

  try {
    if (Conflicts(originalPhone, edit.phone, edit.imsi)) {
      Tell(texts::kAbonentExists);
      return false;
    }
    QString password = edit.password;
    if (edit.passwordTyped && !password.isEmpty()) {
      password = codec_.EncodePassword(password);  // tells why when it cannot
      if (password.isEmpty()) return false;
    }
    const QVariantMap row{{kPhone, edit.phone},       {kImsi, edit.imsi},   {kPassword, password},
                          {kObjectInfo, edit.objectInfo}, {kOther, edit.other}, {kManage, *edit.manage}};
    if (originalPhone.isEmpty()) {
      control_->Append(row);
    } else {
      if (!control_->Locate(kPhone, originalPhone)) {
        Tell(texts::kNoAbonentConnection);
        return false;
      }
      control_->Edit(row);
    }
    edit.password = password;
    edit.passwordTyped = false;
  } catch (const platform::TableError& e) {
    Tell(e.Text() + QStringLiteral(" !!!"));
    return false;
  }

  if (processing_) processing_->MarkTablesChanged();
  if (layers_) {
    if (!originalPhone.isEmpty() && originalPhone != edit.phone)
      layers_->MoveAbonentLayers(originalPhone, edit.phone);
    else
      layers_->EnsureAbonentLayers(edit.phone);
    layered_.remove(originalPhone);
    layered_.insert(edit.phone);
  }
  Refresh();
  return true;
}

bool AbonentList::Delete(const QString& phone, platform::Prompter& prompt) {
  if (!IsOpen()) {
    Tell(texts::kNoAbonentConnection);
    return false;
  }
  if (!prompt.AskYesNo(texts::kDeleteAbonentCaption.toString(), texts::kDeleteAbonentQuestion.toString().arg(phone)))
    return false;
  try {
    if (!control_->Locate(kPhone, phone)) return false;
    control_->Delete();
  } catch (const platform::TableError& e) {
    Tell(e.Text() + QStringLiteral(" !!!"));
    return false;
  }
  if (processing_) processing_->MarkTablesChanged();
  if (layers_) layers_->RemoveAbonentLayers(phone);
  layered_.remove(phone);
  Refresh();
  return true;
}

bool AbonentList::AddAbonent(const QString& phone, const QString& imsi, const QString& info) {
  if (!local_ || !local_->IsOpen()) {
    Tell(texts::kNoUsersTable);
    return false;
  }
  try {
    local_->Append({{kPhone, phone}, {kImsi, imsi}, {kManage, true}, {kObjectInfo, info}});
    // An abonent added for a served unit gets no layers of its own.
    layered_.insert(phone);
  } catch (const platform::TableError& e) {
    // A failure is never reported as an added abonent.
    Tell(e.Text() + QStringLiteral(" !!!"));
    return false;
  }
  Refresh();
  return true;
}

QString AbonentList::GetPhoneByIMSI(const QString& imsi) {
  // An empty IMSI would find an abonent without one.
  if (imsi.isEmpty() || !local_ || !local_->IsOpen()) return QString();
  try {
    return local_->Lookup(kImsi, imsi, kPhone).toString();
  } catch (const platform::TableError&) {
    return QString();
  }
}

bool AbonentList::ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) {
  return processing_ && processing_->ReshowStoredMessages(messageClass, phone, stopItemShown);
}

}  // namespace desk
