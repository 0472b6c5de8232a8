#pragma once

#include <QString>

namespace registry_test {

// The n-th text a rewriting process stores: "<n>:" and a run of Cyrillic
// letters whose length changes with n, so that every file differs in size.
inline QString PayloadText(int n) { return QStringLiteral("%1:").arg(n) + QString((n * 37) % 3000 + 1, QChar(0x0416)); }

// Whether a text read back is whole: one that PayloadText gave.
inline bool IsWholePayload(const QString& text) {
  const qsizetype colon = text.indexOf(':');
  bool ok = false;
  const int n = text.left(colon).toInt(&ok);
  return colon > 0 && ok && text == PayloadText(n);
}

}  // namespace registry_test
