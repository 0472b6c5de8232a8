#include "desk/processing/protocol/ControlZone.h"

#include "desk/processing/protocol/NumberText.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

// Digits, a point, digits: "5215.1860". `degreeDigits` > 0 asks for the exact
// written form: that many digits of degrees, two of minutes, four decimals.
bool IsDegreesMinutes(QStringView text, int degreeDigits) {
  const qsizetype point = text.indexOf(u'.');
  if (point <= 0 || point == text.size() - 1) return false;
  if (!ParseNumber(text.first(point)) || !ParseNumber(text.sliced(point + 1))) return false;
  return degreeDigits == 0 || (point == degreeDigits + 2 && text.size() - point - 1 == 4);
}

QString CornerProblem(const QStringList& texts, int exactDigits) {
  for (int i = 0; i < texts.size(); ++i) {
    const QString& t = texts[i];
    const int position = i + 1;
    switch (i % 4) {
      case 0:
        if (!IsDegreesMinutes(t, exactDigits ? 2 : 0)) return u"ControlZone, поле %1: неверная широта"_s.arg(position);
        break;
      case 1:
        if (t != u"N" && t != u"S") return u"ControlZone, поле %1: неверное полушарие"_s.arg(position);
        break;
      case 2:
        if (!IsDegreesMinutes(t, exactDigits ? 3 : 0)) return u"ControlZone, поле %1: неверная долгота"_s.arg(position);
        break;
      case 3:
        if (t != u"E" && t != u"W") return u"ControlZone, поле %1: неверное полушарие"_s.arg(position);
        break;
    }
  }
  return {};
}

CommandText QuotedFields(const ZoneFields& zone) {
  const QStringList texts = zone.Texts();
  if (const QString problem = CornerProblem(texts, true); !problem.isEmpty()) return {{}, problem};
  QStringList quoted;
  for (const QString& t : texts) quoted.append(u'"' + t + u'"');
  return {quoted.join(u','), {}};
}

}  // namespace

QStringList ZoneFields::Texts() const {
  return {corner1.latitude, corner1.latitudeHemisphere, corner1.longitude, corner1.longitudeHemisphere,
          corner2.latitude, corner2.latitudeHemisphere, corner2.longitude, corner2.longitudeHemisphere};
}

CommandText ZoneWrite(const ZoneFields& zone) {
  const CommandText fields = QuotedFields(zone);
  if (!fields.ok()) return fields;
  return {CommandFrame(54, {fields.text}), {}};
}

QString ZoneRead() { return CommandFrame(55, {u"0"_s}); }

CommandText CableZoneWrite(const ZoneFields& zone) {
  const CommandText fields = QuotedFields(zone);
  if (!fields.ok()) return fields;
  return {u"AT_SETZN="_s + fields.text + u'\r', {}};
}

QString CableZoneRead() { return u"AT_GETZN=0\r"_s; }

ZoneResult DecodeZone(const QStringList& fields) {
  if (fields.size() < 8) return {{}, u"ControlZone: полей %1 из 8"_s.arg(fields.size())};
  const QStringList texts = fields.first(8);
  if (const QString problem = CornerProblem(texts, false); !problem.isEmpty()) return {{}, problem};
  ZoneResult result;
  result.zone.corner1 = {texts[0], texts[1], texts[2], texts[3]};
  result.zone.corner2 = {texts[4], texts[5], texts[6], texts[7]};
  return result;
}

}  // namespace protocol
