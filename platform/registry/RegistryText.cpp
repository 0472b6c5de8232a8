#include "RegistryText.h"

#include <QStringDecoder>

#include <vector>

namespace platform {

namespace {

bool IsControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

bool HasControl(const QString& s) {
  for (QChar c : s)
    if (IsControl(c)) return true;
  return false;
}

// Thrown inside the parser only; ParseRegistryText turns it into a value.
struct Failure {
  int line;
  QString message;
};

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// One logical line of the file: a physical line, or a hex list joined from a
// line ending in '\' and the lines that continue it.
struct Line {
  int number;
  QString text;
};

std::vector<Line> SplitLines(const QByteArray& bytes) {
  std::vector<Line> lines;
  QByteArrayView rest(bytes);
  if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
  int number = 0;
  while (!rest.isEmpty()) {
    ++number;
    qsizetype end = rest.indexOf('\n');
    QByteArrayView raw = end < 0 ? rest : rest.first(end);
    rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    if (raw.endsWith('\r')) raw.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(raw);
    if (decoder.hasError()) throw Failure{number, QStringLiteral("the line is not valid UTF-8")};
    lines.push_back({number, std::move(text)});
  }
  return lines;
}

QString TrimmedRight(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

// Reads the text of a value line from a position on.
class Cursor {
 public:
  explicit Cursor(const Line& line) : m_line(line) {}

  bool AtEnd() const { return m_pos >= m_line.text.size(); }
  QChar Peek() const { return AtEnd() ? QChar() : m_line.text.at(m_pos); }
  void SkipSpaces() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++m_pos;
  }
  bool Take(QLatin1StringView word) {
    if (!QStringView(m_line.text).sliced(m_pos).startsWith(word, Qt::CaseInsensitive)) return false;
    m_pos += word.size();
    return true;
  }
  QString Rest() const { return m_line.text.mid(m_pos); }
  [[noreturn]] void Fail(const QString& message) const { throw Failure{m_line.number, message}; }

  // "text" with \\ and \" the only escapes.
  QString QuotedString(const char* what) {
    if (Peek() != '"') Fail(QStringLiteral("expected a quoted %1").arg(QLatin1StringView(what)));
    ++m_pos;
    QString out;
    while (true) {
      if (AtEnd()) Fail(QStringLiteral("the quoted %1 has no closing quote").arg(QLatin1StringView(what)));
      QChar c = m_line.text.at(m_pos++);
      if (c == '"') return out;
      if (c == '\\') {
        if (AtEnd() || (Peek() != '\\' && Peek() != '"'))
          Fail(QStringLiteral("a backslash in the quoted %1 escapes neither '\\' nor '\"'").arg(QLatin1StringView(what)));
        c = m_line.text.at(m_pos++);
      }
      out.append(c);
    }
  }

  // 01,02,ff (possibly empty).
  QByteArray ByteList() {
    QByteArray out;
    const QString rest = Rest();
    m_pos = m_line.text.size();
    if (rest.trimmed().isEmpty()) return out;
    for (const QString& item : rest.split(',')) {
      const QString hex = item.trimmed();
      const int hi = hex.size() >= 1 ? HexDigit(hex.at(0)) : -1;
      const int lo = hex.size() == 2 ? HexDigit(hex.at(1)) : 0;
      if (hex.isEmpty() || hex.size() > 2 || hi < 0 || lo < 0)
        Fail(QStringLiteral("'%1' in a hex list is not a byte").arg(hex));
      out.append(static_cast<char>(hex.size() == 2 ? hi * 16 + lo : hi));
    }
    return out;
  }

  void ExpectEnd() {
    SkipSpaces();
    if (!AtEnd()) Fail(QStringLiteral("unexpected text after the value: %1").arg(Rest()));
  }

 private:
  const Line& m_line;
  qsizetype m_pos = 0;
};

RegistryValue ParseValue(const Line& line) {
  Cursor in(line);
  QString name;
  if (in.Peek() == '@') {
    in.Take(QLatin1StringView("@"));
  } else {
    name = in.QuotedString("value name");
  }
  in.SkipSpaces();
  if (!in.Take(QLatin1StringView("="))) in.Fail(QStringLiteral("expected '=' after the value name"));
  in.SkipSpaces();

  if (in.Peek() == '"') {
    const QString text = in.QuotedString("string");
    in.ExpectEnd();
    return RegistryValue::String(name, text);
  }
  if (in.Take(QLatin1StringView("dword:"))) {
    const QString digits = in.Rest().trimmed();
    bool ok = digits.size() >= 1 && digits.size() <= 8;
    for (QChar c : digits) ok = ok && HexDigit(c) >= 0;
    if (!ok) in.Fail(QStringLiteral("'%1' is not a dword of 1 to 8 hex digits").arg(digits));
    return RegistryValue::Integer(name, static_cast<qint32>(digits.toUInt(nullptr, 16)));
  }
  if (in.Take(QLatin1StringView("hex:"))) return RegistryValue::Binary(name, in.ByteList());
  if (in.Take(QLatin1StringView("hex("))) {
    const QString rest = in.Rest();
    const qsizetype close = rest.indexOf(QLatin1StringView("):"));
    const QString type = close < 0 ? QString() : rest.left(close);
    if (type.compare(QLatin1StringView("1"), Qt::CaseInsensitive) != 0)
      in.Fail(QStringLiteral("unsupported value type hex(%1)").arg(close < 0 ? rest : type));
    in.Take(QLatin1StringView("1):"));
    QByteArray bytes = in.ByteList();
    if (bytes.endsWith('\0')) bytes.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) in.Fail(QStringLiteral("the hex(1) string is not valid UTF-8"));
    return RegistryValue::String(name, text);
  }
  if (in.Peek() == '-') in.Fail(QStringLiteral("a value deletion (=-) does not belong in a hive file"));
  in.Fail(QStringLiteral("unknown value data: %1").arg(in.Rest()));
}

RegistryKey& ParseSection(RegistryKey& root, const Line& line, const QString& section, const QString& hiveName) {
  if (section.startsWith('-'))
    throw Failure{line.number, QStringLiteral("a key deletion ([-...]) does not belong in a hive file")};
  QStringList names = section.split('\\');
  if (names.first().compare(hiveName, Qt::CaseInsensitive) != 0)
    throw Failure{line.number, QStringLiteral("the key [%1] is not in %2").arg(section, hiveName)};
  names.removeFirst();
  RegistryKey* key = &root;
  for (const QString& name : names) {
    if (!IsValidKeyName(name))
      throw Failure{line.number, QStringLiteral("the key [%1] has an empty name or a control character in it").arg(section)};
    key = &key->EnsureSubKey(name);
  }
  return *key;
}

RegistryKey Parse(const QByteArray& bytes, const QString& hiveName) {
  const std::vector<Line> lines = SplitLines(bytes);
  if (lines.empty() || lines[0].text.trimmed() != QLatin1StringView("REGEDIT4"))
    throw Failure{1, QStringLiteral("the file does not start with REGEDIT4")};

  RegistryKey root;
  RegistryKey* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    Line line{lines[i].number, TrimmedRight(lines[i].text)};
    qsizetype lead = 0;
    while (lead < line.text.size() && line.text.at(lead).isSpace()) ++lead;
    line.text.remove(0, lead);
    if (line.text.isEmpty() || line.text.startsWith(';')) continue;

    if (line.text.startsWith('[')) {
      if (!line.text.endsWith(']')) throw Failure{line.number, QStringLiteral("a key line lacks its closing ']'")};
      current = &ParseSection(root, line, line.text.sliced(1, line.text.size() - 2), hiveName);
      continue;
    }
    if (!line.text.startsWith('"') && !line.text.startsWith('@'))
      throw Failure{line.number, QStringLiteral("expected a [key] or a value: %1").arg(line.text)};
    if (!current) throw Failure{line.number, QStringLiteral("a value before the first [key]")};

    // A hex list continues on the next line after a trailing backslash,
    // the next line indented:   "Key"=hex:01,02,<backslash>
    //                             03,04
    while (line.text.endsWith('\\')) {
      line.text.chop(1);
      if (++i >= lines.size()) throw Failure{line.number, QStringLiteral("the file ends inside a continued value")};
      line.text += lines[i].text.trimmed();
    }
    current->SetValue(ParseValue(line));
  }
  return root;
}

QString Quoted(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  out.append('"');
  for (QChar c : s) {
    if (c == '\\' || c == '"') out.append('\\');
    out.append(c);
  }
  out.append('"');
  return out;
}

// Appends "prefix" and the bytes as a hex list, wrapped as regedit wraps it.
void AppendHexList(QString& out, QString line, const QByteArray& bytes) {
  constexpr qsizetype kWidth = 77;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    QString piece = QString::asprintf("%02x", static_cast<unsigned char>(bytes[i]));
    if (i + 1 < bytes.size()) piece.append(',');
    if (i > 0 && line.size() + piece.size() > kWidth) {
      out += line + QLatin1StringView("\\\n");
      line = QStringLiteral("  ");
    }
    line += piece;
  }
  out += line + '\n';
}

void AppendValue(QString& out, const RegistryValue& v) {
  const QString head = (v.name.isEmpty() ? QStringLiteral("@") : Quoted(v.name)) + '=';
  switch (v.type) {
    case RegistryDataType::String:
      if (HasControl(v.text))
        AppendHexList(out, head + QLatin1StringView("hex(1):"), v.text.toUtf8() + QByteArray(1, '\0'));
      else
        out += head + Quoted(v.text) + '\n';
      return;
    case RegistryDataType::Integer:
      out += head + QString::asprintf("dword:%08x", static_cast<quint32>(v.number)) + '\n';
      return;
    case RegistryDataType::Binary:
      AppendHexList(out, head + QLatin1StringView("hex:"), v.bytes);
      return;
    case RegistryDataType::Unknown:
      return;
  }
}

void AppendKey(QString& out, const RegistryKey& key, const QString& path, bool isRoot) {
  if (!isRoot || !key.Values().empty()) {
    out += '[' + path + QLatin1StringView("]\n");
    for (const RegistryValue& v : key.Values()) AppendValue(out, v);
    out += '\n';
  }
  for (const RegistryKey& sub : key.SubKeys()) AppendKey(out, sub, path + '\\' + sub.Name(), false);
}

}  // namespace

std::variant<RegistryKey, RegistryParseError> ParseRegistryText(const QByteArray& text, const QString& hiveName) {
  try {
    return Parse(text, hiveName);
  } catch (const Failure& f) {
    return RegistryParseError{f.line, f.message};
  }
}

QByteArray FormatRegistryText(const RegistryKey& root, const QString& hiveName) {
  QString out = QStringLiteral("REGEDIT4\n\n");
  AppendKey(out, root, hiveName, true);
  return out.toUtf8();
}

bool IsValidValueName(const QString& name) { return !HasControl(name); }

bool IsValidKeyName(const QString& name) { return !name.isEmpty() && !name.contains('\\') && !HasControl(name); }

}  // namespace platform
