#include "core/modem/CmsErrors.h"

#include <array>

namespace core::modem {
namespace {

constexpr std::array<CmsErrorText, 12> kTexts{{
    {CmsError::OperatorDeterminedBarring, u"Оператором запрещена передача SMS сообщений",
     u"Обращайтесь к оператору для выяснения причины запрета транзакций"},
    {CmsError::ShortMessageTransferRejected, u"Оператором запрещена передача SMS сообщения",
     u"Возможно отсутствуют средства на счету :("},
    {CmsError::UnidentifiedSubscriber, u"Неопознанный пользователь сети", u""},
    {CmsError::TemporaryFailure, u"Временная ошибка", u""},
    {CmsError::ProtocolError, u"Ошибка протокола", u""},
    {CmsError::InterworkingUnspecified, u"Ошибка роуминга SMS сообщения", u"Возможно отсутствует сервис у оператора"},
    {CmsError::InvalidPduModeParameter, u"Неправильный параметр PDU режима", u""},
    {CmsError::InvalidTextModeParameter, u"Неправильный параметр текстового режима", u""},
    {CmsError::SimFailure, u"Ошибка SIM карты", u"Возможно отсутствует, неисправна или плохо вставлена SIM карта"},
    {CmsError::InvalidMemoryIndex, u"Неправильный индекс в памяти", u"Возможно сообщение уже удалено из памяти"},
    {CmsError::SimMemoryFull, u"Переполнение памяти SIM карты", u""},
    {CmsError::SmscAddressUnknown, u"Неизвестен номер SMS центра", u"Возможно номер SMS центра удалён из SIM карты"},
}};

}  // namespace

std::span<const CmsErrorText> CmsErrorTexts() { return kTexts; }

const CmsErrorText* FindCmsError(int code) {
  for (const CmsErrorText& row : kTexts)
    if (static_cast<int>(row.code) == code) return &row;
  return nullptr;
}

}  // namespace core::modem
