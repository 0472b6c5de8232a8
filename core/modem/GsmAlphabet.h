#pragma once

#include <QByteArrayView>
#include <QString>

namespace core::modem {

// The GSM 7-bit default alphabet with its extension table (3GPP TS 23.038,
// 6.2.1) to Unicode.
//
// Incoming 7-bit text is read through this alphabet rather than taking each
// septet as a character code: a sender's handset or modem writes the default
// alphabet, so "$" arrives as 0x02 and "@" as 0x00. For what the units send
// ("#1#02#00#...": digits, Latin letters, "#", ",", ".", ":", "+", "-",
// blank) the alphabet and ASCII agree code for code, so their messages read
// exactly as before.
//
// An escape (0x1B) followed by a code the extension table lacks reads as the
// character of that code in the default alphabet (TS 23.038's fallback); two
// escapes read as a blank; an escape at the end is dropped.
QString GsmSeptetsToText(QByteArrayView septets);

}  // namespace core::modem
