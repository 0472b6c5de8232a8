#include "desk/processing/protocol/InfoAnswers.h"

#include "desk/processing/protocol/NumberText.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

InfoField T(const char16_t* label) { return {QString::fromUtf16(label), InfoValue::Text}; }
InfoField F(const char16_t* label) { return {QString::fromUtf16(label), InfoValue::Flag}; }
InfoField D(const char16_t* label) { return {QString::fromUtf16(label), InfoValue::Decimal}; }

bool IsDecimal(QStringView text) {
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return ParseNumber(text).has_value();
  return ParseNumber(text.first(point)) && ParseNumber(text.sliced(point + 1));
}

}  // namespace

const QList<InfoLayout>& InfoLayouts() {
  static const QList<InfoLayout> layouts = {
      {0,
       u"TInfoDeviceForm"_s,
       {T(u"PowerVoltLabel"), T(u"AkkumVoltLabel"), T(u"GPSVoltLabel"), T(u"TempLabel"), F(u"GPSPowerLabel"),
        F(u"AntGPSLabel"), F(u"RegGSMLabel"), F(u"RegGPRSLabel"), F(u"RoamingLabel"), T(u"PLMNLabel"),
        T(u"IMEILabel"), T(u"IMSILabel"), T(u"SerNumLabel")}},
      {1,
       u"TInfoGPSForm"_s,
       {T(u"DateLabel"), T(u"TimeLabel"), T(u"LatitudeLabel"), T(u"LatitudeHemLabel"), T(u"LongitudeLabel"),
        T(u"LongitudeHemLabel"), T(u"AltitudeLabel"), T(u"StatusLabel"), F(u"PositionFixLabel"), T(u"SatUsedLabel"),
        T(u"CourseLabel"), D(u"SpeedLabel"), T(u"SatViewLabel")}},
      {2,
       u"TInfoCellForm"_s,
       {T(u"MCCLabel"), T(u"MNCLabel"), T(u"LACLabel"), T(u"CILabel"), T(u"BSICLabel"), T(u"BCCHFREQLabel"),
        T(u"RXLEVELABSOLUTELabel"), T(u"RXLEVELFULLLabel"), T(u"RXLEVELSUBLabel"), T(u"RXQUALLabel"),
        T(u"RXQUALFULLLabel"), T(u"RXQUALSUBLabel"), T(u"IDLETILabel")}},
      // The neighbour cells' window shows no field.
      {3, u"TInfoCellsForm"_s, {}},
      {4, u"TInfoSendMessageForm"_s, {T(u"SendedLabel"), T(u"NoSendedLabel")}},
  };
  return layouts;
}

InfoResult DecodeInfo(const QStringList& fields) {
  InfoResult result;
  if (fields.isEmpty()) return {{}, u"InfoRequest: нет поля 1"_s};
  const auto item = ParseNumber(fields[0]);
  if (!item) return {{}, NotNumberError(u"InfoRequest"_s, 1, fields[0])};
  result.answer.item = *item;
  for (const InfoLayout& layout : InfoLayouts())
    if (layout.item == *item) result.answer.layout = &layout;
  if (!result.answer.layout) return result;
  const QList<InfoField>& layoutFields = result.answer.layout->fields;
  for (qsizetype i = 0; i < layoutFields.size() && i + 1 < fields.size(); ++i) {
    const QString& text = fields[i + 1];
    const bool bad = !text.isEmpty() && ((layoutFields[i].kind == InfoValue::Flag && !ParseNumber(text)) ||
                                         (layoutFields[i].kind == InfoValue::Decimal && !IsDecimal(text)));
    if (bad) return {{}, NotNumberError(u"InfoRequest"_s, static_cast<int>(i) + 2, text)};
    result.answer.fields.append(text);
  }
  return result;
}

}  // namespace protocol
