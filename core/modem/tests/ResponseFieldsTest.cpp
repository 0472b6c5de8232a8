#include "core/modem/ResponseFields.h"

#include <gtest/gtest.h>

namespace core::modem {
namespace {

struct SplitCase {
  const char* name;
  QString text;
  QStringList fields;
};

TEST(ModemCodecResponseFields, SplitsAfterTheColonAndTheCharacterAfterIt) {
  const SplitCase cases[] = {
      {"text-mode +CMGR", R"(+CMGR: "REC UNREAD","+380501234567",,"07/09/12,10:20:30+08")",
       {"REC UNREAD", "+380501234567", "", "07/09/12", "10:20:30+08"}},
      {"one character after the colon is skipped, whatever it is", "+CMGS:x12,x", {"12", "x"}},
      {"no blank: the first character of the value is lost", "+CMGS:12", {"2"}},
      {"only the first colon counts", "+CLIP: \"+380501234567\",145,,,,0 : x", {"+380501234567", "145", "", "", "", "0 : x"}},
      {"no colon: from the second character", "QUERY,1,x", {"UERY", "1", "x"}},
      {"empty last field not counted", "+X: a,b,", {"a", "b"}},
      {"empty fields inside counted", "+X: a,,b", {"a", "", "b"}},
      {"commas only", "+X: ,,", {"", ""}},
      {"nothing after the colon", "+X:", {}},
      {"empty", "", {}},
      {"CR ends the split", "+X: a,b\r,c", {"a", "b"}},
      {"NUL ends the split", QString("+X: a,b") + QChar(0) + ",c", {"a", "b"}},
      {"quotes dropped everywhere", R"(+X: "a"b"",c)", {"ab", "c"}},
      {"at most 16 fields", "+X: 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitResponseFields(c.text), c.fields) << c.name;
}

struct PhoneCase {
  const char* name;
  QString line;
  int field;
  const char16_t* phone;
};

TEST(ModemCodecResponseFields, ExtractsPhonesInTheSystemsForm) {
  const PhoneCase cases[] = {
      {"+CMGR sender with +", R"(+CMGR: "REC UNREAD","+380501234567",,"24/03/15,12:30:45+12")", 1, u"+380501234567"},
      {"sender beginning with 3 gets +", R"(+CMGR: "REC UNREAD","380501234567",,"24/03/15,12:30:45+12")", 1,
       u"+380501234567"},
      {"national 8... gets +3", R"(+CMT: "80501234567",,"24/03/15,12:30:45+12")", 0, u"+380501234567"},
      {"other first digit: empty", R"(+CMT: "0501234567",,"24/03/15,12:30:45+12")", 0, u""},
      {"alphanumeric: empty", R"(+CMT: "Kyivstar",,"24/03/15,12:30:45+12")", 0, u""},
      {"+CMGL sender is field 2", R"(+CMGL: 1,"REC READ","+380501234567",,"24/03/15,12:30:45+12")", 2,
       u"+380501234567"},
      {"+CLIP caller", R"(+CLIP: "+380501234567",145,,,,0)", 0, u"+380501234567"},
      {"+CDS recipient is field 2", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15,12:30:50+12",0)",
       2, u"+380501234567"},
      {"empty field", R"(+CMGR: "REC UNREAD",,,"24/03/15,12:30:45+12")", 1, u""},
      {"fewer fields than asked", R"(+CMGL: 1,"REC READ")", 2, u""},
      {"a lone + kept as it is", R"(+CLIP: "+",145)", 0, u"+"},
      {"PDU-mode +CMGL holds no sender", "+CMGL: 1,1,,25", 2, u""},
  };
  for (const PhoneCase& c : cases) EXPECT_EQ(ExtractPhoneField(c.line, c.field), QStringView(c.phone)) << c.name;
}

struct DeliveredCase {
  const char* name;
  QString line;
  bool delivered;
};

TEST(ModemCodecResponseFields, DeliveredIsTheCharacterAfterTheEighthComma) {
  const DeliveredCase cases[] = {
      {"delivered", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15,12:30:50+12",0)", true},
      {"status 48 (0x30) starts with 4", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15,12:30:50+12",48)", false},
      {"status 0 with more after it", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15,12:30:50+12",0,x)", true},
      {"blank after the comma", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15,12:30:50+12", 0)", false},
      {"empty recipient still counts its commas", R"(+CDS: 6,46,,,"24/03/15,12:30:45+12","24/03/15,12:30:50+12",0)", true},
      {"seven commas", R"(+CDS: 6,46,"+380501234567",145,"24/03/15,12:30:45+12","24/03/15 12:30:50+12",0)", false},
      {"nothing after the eighth comma", "+CDS: ,,,,,,,,", false},
      {"empty", "", false},
  };
  for (const DeliveredCase& c : cases) EXPECT_EQ(IsDelivered(c.line), c.delivered) << c.name;
}

}  // namespace
}  // namespace core::modem
