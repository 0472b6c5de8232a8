#include "core/modem/ResponseFields.h"

namespace core::modem {

QStringList SplitResponseFields(QStringView text) {
  const qsizetype colon = text.indexOf(u':');
  const qsizetype start = colon < 0 ? 1 : colon + 2;
  QStringList fields;
  QString current;
  for (qsizetype i = start; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\0' || c == u'\r' || c == u'\n') break;
    if (c == u',') {
      if (fields.size() + 1 == kMaxResponseFields) break;
      fields.append(current);
      current.clear();
    } else if (c != u'"') {
      current.append(c);
    }
  }
  if (!current.isEmpty()) fields.append(current);
  return fields;
}

QString ExtractPhoneField(QStringView line, int k) {
  const QStringList fields = SplitResponseFields(line);
  if (k < 0 || k >= fields.size()) return {};
  const QString& field = fields[k];
  if (field.startsWith(u'+')) return field;
  if (field.startsWith(u'3')) return u'+' + field;
  if (field.startsWith(u'8')) return QStringLiteral("+3") + field;
  return {};
}

bool IsDelivered(QStringView line) {
  int commas = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == u',' && ++commas == 8) return i + 1 < line.size() && line[i + 1] == u'0';
  }
  return false;
}

}  // namespace core::modem
