#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// The vocabulary of the unit's parameter groups: what a field is, what it
// holds and where its start value comes from.
namespace protocol {

// How a field travels: numbers, flags, choices and bit masks as bare decimal
// digits; texts and letters between double quotes; an always-empty field as
// nothing between its two commas.
enum class FieldKind {
  Number,   // decimal digits within [min, max]
  Flag,     // "0" or "1"
  Choice,   // zero-based item index
  BitMask,  // decimal value of the bits
  Text,     // quoted, as typed
  Empty,    // always sent empty, ignored in answers
  Letter,   // quoted letter standing for an item ("A" item 0, "I" item 1)
};

// What a text may hold beyond the common rules (see FieldValidator.h).
enum class TextForm {
  Free,          // printable, without `"`, `,` and `#`
  DialNumber,    // digits, "*", "#" and "+": "*99***1#"
  ListPhone,     // up to 13 characters, an optional "+" and digits: "0000000000000"
  CallPhone,     // empty, or "+" and twelve digits
  ModemCommand,  // an AT command: printable, without `"`
};

// Which program's start values: the desk's dialogs or Programmer's pages.
enum class Side { Desk, Programmer };

// A field's value: nothing (an empty field, a field left out, a check box not
// set), a number, or a text.
using FieldValue = std::variant<std::monostate, qint64, QString>;

// Start values that an installation chooses: built-in credentials and the
// provider's names. Read from the registry by ReadDeploymentDefaults.
struct DeploymentDefaults {
  QString GprsAccessPoint;  // GprsConfig f2
  QString FtpServerName;    // FtpConfig f4
  QString FtpUserName;      // FtpConfig f5
  QString FtpPassword;      // FtpConfig f6
  QString LockPassword;     // Programmer's old command-lock password
  QString UpdatePassword;   // Programmer's old update password
};

// A field's start value: none, a number, a text, or a value of the
// installation's DeploymentDefaults.
using FieldDefault = std::variant<std::monostate, qint64, QString, QString DeploymentDefaults::*>;

struct FieldSpec {
  FieldKind kind = FieldKind::Number;
  qint64 min = 0;  // numbers, flags, choices, masks
  qint64 max = 0;
  int maxLength = 0;  // texts; 0: no limit
  TextForm form = TextForm::Free;
  bool optional = false;  // may be left out at the end of a write and an answer
  bool secret = false;    // hidden in logs and windows
  FieldDefault deskDefault;
  FieldDefault programmerDefault;
  QStringList controls;  // one per bit for a mask, else one
  QStringList items;     // choice items; the two items of each bit's combo box; a letter's items
  QStringList bits;      // captions of a mask's check boxes, bit 0 first
  QStringList letters;   // Letter: the letter of each item

  // Builders for the group table.
  FieldSpec Secret() const { FieldSpec f = *this; f.secret = true; return f; }
  FieldSpec Optional() const { FieldSpec f = *this; f.optional = true; return f; }
  FieldSpec ProgrammerDefault(FieldDefault value) const {
    FieldSpec f = *this;
    f.programmerDefault = std::move(value);
    return f;
  }
};

}  // namespace protocol
