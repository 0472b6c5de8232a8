#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The five answers to the information request 28,s: each s has its window
// and its fields from f2 on, in order, with the label that shows each.
//   28,1,010203,040506,5215.1860,N,01324.7620,E,120,A,1,7,180,10.0,9
namespace protocol {

enum class InfoValue {
  Text,     // shown as received
  Flag,     // a number: "да"/"вкл" when not 0
  Decimal,  // digits with an optional point: the speed
};

struct InfoField {
  QString label;
  InfoValue kind;
};

struct InfoLayout {
  int item;        // s
  QString window;  // "TInfoDeviceForm"
  QList<InfoField> fields;
};

const QList<InfoLayout>& InfoLayouts();

struct InfoAnswer {
  qint64 item = 0;
  const InfoLayout* layout = nullptr;  // nullptr: an s without a window
  QStringList fields;                  // the fields carried, at most the layout's
};

struct InfoResult {
  InfoAnswer answer;
  QString error;
};
// The fields after the code 28: s, then the layout's fields. A flag or a
// decimal that is given must be one; an empty one is taken as it is.
InfoResult DecodeInfo(const QStringList& fields);

}  // namespace protocol
