#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A sectioned key/value store kept as a text file:
//
//   [section]
//   key="text with \"quotes\", \\, \n and \u0000"
//   count=42
//   on=true
//
// Values are texts, 64-bit integers or booleans. Sections and keys keep the
// order in which they were first set. Every text reads back as it was set:
// what a line cannot hold (line breaks, NUL and other control characters,
// lone surrogates) is escaped. Names the file cannot hold are refused.
class ConfigStore {
public:
    static constexpr qint64 DEFAULT_MAX_BYTES = 16 * 1024 * 1024;

    // `max_bytes` bounds the file both ways: load refuses a larger file and
    // save refuses to write one, so a file the store wrote always loads back.
    explicit ConfigStore(qint64 max_bytes = DEFAULT_MAX_BYTES) : max_bytes_(max_bytes) {}

    // A missing file is not an error: the store is then empty and true is
    // answered. A file that cannot be read, is larger than the store accepts
    // or is not text answers false and leaves the store empty. Lines that do
    // not parse are skipped, so a damaged file loads as far as it is readable.
    bool load(const QString& path);
    // Writes <path>.tmp, syncs it to disk and renames it over the file, so a
    // crash or a full disk leaves either the old file or the new one. False,
    // with the old file in place, when any step fails or the text is larger
    // than the store accepts.
    bool save(const QString& path) const;
    // The same as save; kept for callers that name the atomic write.
    bool save_atomic(const QString& path) const { return save(path); }

    QByteArray encode() const;
    void decode(const QByteArray& text);

    QVariant get(const QString& section, const QString& key, const QVariant& fallback = {}) const;
    QString get_string(const QString& section, const QString& key,
                       const QString& fallback = {}) const;
    qint64 get_int(const QString& section, const QString& key, qint64 fallback = 0) const;
    bool get_bool(const QString& section, const QString& key, bool fallback = false) const;

    // Answers false, changing nothing, for a name the file cannot hold (see
    // holds_section and holds_key) or a value that is not a text, an integer
    // or a boolean.
    bool set(const QString& section, const QString& key, const QVariant& value);
    // A section or key name reads back unchanged only without control
    // characters, lone surrogates and surrounding white space; a key also
    // without "=" and not starting with "[", ";" or "#".
    static bool holds_section(const QString& name);
    static bool holds_key(const QString& name);

    bool has_section(const QString& section) const;
    bool has_key(const QString& section, const QString& key) const;
    void erase_section(const QString& section);
    void erase_key(const QString& section, const QString& key);
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void clear();

    qint64 max_bytes() const { return max_bytes_; }

private:
    struct Entry {
        QString key;
        QVariant value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    void decode_text(const QString& text);
    const Section* find(const QString& section) const;
    Section* find(const QString& section);
    Section& find_or_add(const QString& section);

    QList<Section> sections_;
    qint64 max_bytes_;
};
