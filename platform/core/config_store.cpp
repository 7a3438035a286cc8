/*
 * Keeps settings in ordered lists of sections and entries and converts them to and from a
 * line-based text. Loading checks size and encoding, then feeds each parsed line through set, so
 * values from a file meet the same name and type rules as values from code. Integers are all
 * stored as 64-bit, which the typed getters rely on when they compare types. Saving encodes the
 * whole store and hands the bytes to the atomic writer.
 */
#include "config_store.h"

#include "atomic_file.h"
#include "hex.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

bool is_control(char16_t u) {
    return u < 0x20 || u == 0x7f;
}

// Whether the code unit at `i` is half of a surrogate pair; a lone half
// cannot be written as UTF-8.
bool lone_surrogate(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

bool plain_name(QStringView name) {
    // Lines and keys are trimmed on reading, so a name with outer white space would come back
    // changed. An empty name passes here, which allows a section called "[]"; holds_key refuses
    // empty keys itself.
    if (name.trimmed() != name)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (is_control(name[i].unicode()) || lone_surrogate(name, i))
            return false;
    return true;
}

// The escape of a code unit that a line cannot carry as it is, or "".
QString escape(QStringView text, qsizetype i) {
    const char16_t u = text[i].unicode();
    switch (u) {
    case '"':
        return QStringLiteral("\\\"");
    case '\\':
        return QStringLiteral("\\\\");
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        if (is_control(u) || lone_surrogate(text, i))
            return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
        return {};
    }
}

QString quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    // Runs of plain text are copied whole: envelopes in the registry are megabytes long.
    qsizetype plain = 0;
    // `plain` marks the first character not yet copied. For a"b the loop reaches the quote at
    // index 1, copies a, adds the escaped quote and sets `plain` to 2; the b follows after the
    // loop.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString escaped = escape(text, i);
        if (escaped.isEmpty())
            continue;
        out += QStringView(text).sliced(plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out += QStringView(text).sliced(plain);
    out += u'"';
    return out;
}

// Reads a quoted text; answers a null QVariant when the literal is broken.
QVariant unquote(QStringView literal) {
    // The size check matters for a single quote mark, which would otherwise count as both the
    // opening and the closing one.
    if (literal.size() < 2 || literal.front() != u'"' || literal.back() != u'"')
        return {};
    QString out;
    out.reserve(literal.size());
    const qsizetype end = literal.size() - 1;
    for (qsizetype i = 1; i < end; ++i) {
        qsizetype plain = i;
        while (plain < end && literal[plain] != u'\\' && literal[plain] != u'"')
            ++plain;
        out += literal.sliced(i, plain - i);
        i = plain;
        if (i == end)
            break;
        // Inside the text a quote mark must be escaped, so a bare one means the literal is broken.
        if (literal[i] == u'"')
            return {};
        // A backslash as the last character before the closing quote has nothing left to escape.
        if (++i >= end)
            return {};
        switch (literal[i].unicode()) {
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case 'u': {
            // The slice is cut at the closing quote, so an escape near the end cannot take it in
            // or read past the literal.
            const QStringView digits = literal.sliced(i + 1, std::min<qsizetype>(4, end - i - 1));
            if (!Hex::is_hex(digits, 4))
                return {};
            out += QChar(char16_t(digits.toUInt(nullptr, 16)));
            // This stops on the last digit; the loop's own step then moves past it.
            i += 4;
            break;
        }
        default:
            return {};
        }
    }
    return out;
}

QVariant parse_value(QStringView literal) {
    if (literal == u"true")
        return true;
    if (literal == u"false")
        return false;
    if (literal.startsWith(u'"'))
        return unquote(literal);
    bool ok = false;
    // Numbers outside the 64-bit signed range fail to convert, so 9223372036854775808 yields an
    // invalid value and decode_text skips its line.
    qint64 number = literal.toLongLong(&ok);
    if (ok)
        return number;
    return {};
}

QString write_value(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        return quote(value.toString());
    default:
        // Stored values have passed through normalised, so whatever is neither a boolean nor a
        // text is a 64-bit integer.
        return QString::number(value.toLongLong());
    }
}

bool storable(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Larger unsigned values would turn negative when stored as qint64, so they are refused.
        // Smaller unsigned types always fit.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

QVariant normalised(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString)
        return value;
    // Every integer type becomes LongLong, the one type get_int accepts. Without this, a value set
    // as int would read back as the fallback until the store had been saved and loaded.
    return QVariant(value.toLongLong());
}

} // namespace

bool ConfigStore::load(const QString& path) {
    // Clearing first means that each failure below leaves an empty store, not the former content.
    clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() > max_bytes_)
        return false;
    // What the file holds, not the most it may hold.
    const QByteArray bytes = file.readAll();
    // The length is checked again on the bytes actually read, since the file may have changed
    // after size() was asked. A raw NUL cannot come from encode, which escapes it.
    if (bytes.size() > max_bytes_ || bytes.contains('\0'))
        return false;
    // Stateless: a character cut off at the end is an error, not one still to come.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    decode_text(text);
    return true;
}

void ConfigStore::decode(const QByteArray& bytes) {
    // More lenient than load: fromUtf8 replaces malformed sequences where load would refuse the
    // whole file, and no size limit applies.
    decode_text(QString::fromUtf8(bytes));
}

void ConfigStore::decode_text(const QString& text) {
    clear();
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Trimming also removes the \r of files with Windows line endings. Spaces inside a quoted
        // value are untouched, as the quotes enclose them.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its closing bracket clears `current`, so the lines below it are
            // skipped and do not land in the section before. A repeated header continues the
            // section already there, and a repeated key overwrites its earlier value in place.
            current = line.endsWith(u']') ? &find_or_add(line.mid(1, line.size() - 2).toString())
                                          : nullptr;
            continue;
        }
        // The first "=" separates key and value, so a="x=y" gives the key a and the text x=y. This
        // is why a key may not contain "=" while a value may.
        qsizetype eq = line.indexOf(u'=');
        if (!current || eq <= 0)
            continue;
        QString key = line.left(eq).trimmed().toString();
        QVariant value = parse_value(line.mid(eq + 1).trimmed());
        if (key.isEmpty() || !value.isValid())
            continue;
        set(current->name, key, value);
    }
}

QByteArray ConfigStore::encode() const {
    QString out;
    // A section without entries still writes its header, so it exists again after loading.
    for (const Section& section : sections_) {
        if (!out.isEmpty())
            out += u'\n';
        out += u'[' + section.name + QStringLiteral("]\n");
        for (const Entry& entry : section.entries)
            out += entry.key + u'=' + write_value(entry.value) + u'\n';
    }
    return out.toUtf8();
}

bool ConfigStore::save(const QString& path) const {
    // The limit applies to the encoded UTF-8 bytes, escapes included, which is the size load will
    // check.
    const QByteArray bytes = encode();
    // The stores hold the session token and what the user wrote: theirs alone.
    return bytes.size() <= max_bytes_ && AtomicFile::write_private(path, bytes);
}

const ConfigStore::Section* ConfigStore::find(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

ConfigStore::Section* ConfigStore::find(const QString& section) {
    for (Section& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

ConfigStore::Section& ConfigStore::find_or_add(const QString& section) {
    if (Section* s = find(section))
        return *s;
    // Appending may move the list's elements, so a Section pointer or reference obtained earlier
    // must not be used after a new section is added.
    sections_.append(Section{section, {}});
    return sections_.back();
}

QVariant ConfigStore::get(const QString& section, const QString& key,
                          const QVariant& fallback) const {
    if (const Section* s = find(section))
        for (const Entry& entry : s->entries)
            if (entry.key == key)
                return entry.value;
    return fallback;
}

QString ConfigStore::get_string(const QString& section, const QString& key,
                                const QString& fallback) const {
    // No conversion takes place: a value of another type gives the fallback, so the number 42 is
    // not returned as the text "42". The other typed getters do the same.
    QVariant v = get(section, key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

qint64 ConfigStore::get_int(const QString& section, const QString& key, qint64 fallback) const {
    QVariant v = get(section, key);
    return v.typeId() == QMetaType::LongLong ? v.toLongLong() : fallback;
}

bool ConfigStore::get_bool(const QString& section, const QString& key, bool fallback) const {
    QVariant v = get(section, key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

bool ConfigStore::set(const QString& section, const QString& key, const QVariant& value) {
    // All checks come before find_or_add, so a refused value does not leave a new, empty section
    // behind.
    if (!holds_key(key) || !holds_section(section) || !storable(value))
        return false;
    Section& s = find_or_add(section);
    for (Entry& entry : s.entries) {
        if (entry.key == key) {
            // Overwriting in place keeps the key's position, and with it the order of the lines in
            // the file.
            entry.value = normalised(value);
            return true;
        }
    }
    s.entries.append(Entry{key, normalised(value)});
    return true;
}

bool ConfigStore::holds_section(const QString& name) {
    // A "]" within the name is allowed, because reading strips only the last one: the section a]b
    // is written as [a]b] and comes back as a]b.
    return plain_name(name);
}

bool ConfigStore::holds_key(const QString& name) {
    // A leading "[" would be read as a header, and ";" or "#" as a comment, so such a key would be
    // lost on the next load.
    return !name.isEmpty() && !name.contains(u'=') && !name.startsWith(u'[') &&
           !name.startsWith(u';') && !name.startsWith(u'#') && plain_name(name);
}

bool ConfigStore::has_section(const QString& section) const {
    return find(section) != nullptr;
}

bool ConfigStore::has_key(const QString& section, const QString& key) const {
    // An invalid variant can only mean that the key is missing, because set refuses to store one.
    return get(section, key).isValid();
}

void ConfigStore::erase_section(const QString& section) {
    sections_.removeIf([&](const Section& s) { return s.name == section; });
}

void ConfigStore::erase_key(const QString& section, const QString& key) {
    // The section stays, even when its last key goes; only erase_section or clear removes it. A
    // missing section or key is no error.
    if (Section* s = find(section))
        s->entries.removeIf([&](const Entry& e) { return e.key == key; });
}

QStringList ConfigStore::sections() const {
    QStringList names;
    for (const Section& s : sections_)
        names.append(s.name);
    return names;
}

QStringList ConfigStore::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            names.append(e.key);
    return names;
}

void ConfigStore::clear() {
    sections_.clear();
}
