#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace core::modem {

inline constexpr int kMaxResponseFields = 16;

// The fields of an AT reply or a command text after its first ":" and the one
// character after it (normally a blank); without a ":" from the second
// character on. A NUL, CR or LF ends the text; "," opens the next field;
// double quotes are dropped.
//   +CMGR: "REC UNREAD","+380501234567",,"07/09/12,10:20:30+08"
//   -> REC UNREAD | +380501234567 | (empty) | 07/09/12 | 10:20:30+08
// The list holds the fields up to the last one, the last included only when
// it is not empty ("a,b," gives two). At most 16 fields: the split ends at
// the comma that would open a seventeenth.
QStringList SplitResponseFields(QStringView text);

// Field k of the reply as a phone of the system's form: a field beginning
// with "+" as it is, one beginning with "3" with "+" in front, one beginning
// with "8" (the national form 8...) with "+3" in front; any other field, or
// none, gives an empty text.
QString ExtractPhoneField(QStringView line, int k);

// A text-mode +CDS report says delivered when the character after its eighth
// comma (counted over the whole line, the commas inside the quoted time stamps
// included) is "0":
//   +CDS: 6,46,"+380501234567",145,"07/09/12,10:20:30+08","07/09/12,10:20:35+08",0
// A line with fewer commas, or nothing after the eighth, is not delivered.
bool IsDelivered(QStringView line);

}  // namespace core::modem
