#pragma once

#include <QStringView>

#include <span>

namespace core::modem {

// The +CMS ERROR codes the service explains (3GPP TS 27.005 3.2.5 and the
// RP/TP causes of TS 24.011 and 23.040 that modems pass through).
enum class CmsError : int {
  OperatorDeterminedBarring = 8,
  ShortMessageTransferRejected = 21,
  UnidentifiedSubscriber = 30,
  TemporaryFailure = 41,
  ProtocolError = 111,
  InterworkingUnspecified = 127,
  InvalidPduModeParameter = 304,
  InvalidTextModeParameter = 305,
  SimFailure = 313,
  InvalidMemoryIndex = 321,
  SimMemoryFull = 322,
  SmscAddressUnknown = 330,
};

// The Log row of a code (type 2, no phone); an empty `other` is an empty
// Other column.
struct CmsErrorText {
  CmsError code;
  QStringView message;
  QStringView other;
};

// In ascending code order.
std::span<const CmsErrorText> CmsErrorTexts();

// The row of a code, or null for a code the service does not explain (500,
// "unknown error", among them).
const CmsErrorText* FindCmsError(int code);

}  // namespace core::modem
