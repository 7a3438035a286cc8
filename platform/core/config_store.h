#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// A sectioned key/value store kept as a text file:
//
//   [section]
//   key="text with \"quotes\", \\ and \n"
//   count=42
//   on=true
//
// Values are texts, 64-bit integers or booleans. Sections and keys keep the
// order in which they were first set. Keys may not contain '=', and neither
// keys nor section names may contain line breaks; such names are refused.
class ConfigStore {
public:
    // A missing file is not an error: the store is then empty and true is
    // answered. A file that cannot be read, is larger than the store accepts
    // or is not text answers false and leaves the store empty. Lines that do
    // not parse are skipped, so a damaged file loads as far as it is readable.
    bool load(const QString& path);
    // Writes the file in place.
    bool save(const QString& path) const;
    // Writes <path>.tmp, syncs it to disk and moves it over the file.
    bool save_atomic(const QString& path) const;

    QByteArray encode() const;
    void decode(const QByteArray& text);

    QVariant get(const QString& section, const QString& key, const QVariant& fallback = {}) const;
    QString get_string(const QString& section, const QString& key,
                       const QString& fallback = {}) const;
    qint64 get_int(const QString& section, const QString& key, qint64 fallback = 0) const;
    bool get_bool(const QString& section, const QString& key, bool fallback = false) const;

    // Answers false, changing nothing, for a name the file cannot hold or a
    // value that is not a text, an integer or a boolean.
    bool set(const QString& section, const QString& key, const QVariant& value);

    bool has_section(const QString& section) const;
    bool has_key(const QString& section, const QString& key) const;
    void erase_section(const QString& section);
    void erase_key(const QString& section, const QString& key);
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void clear();

    static constexpr qint64 MAX_FILE_BYTES = 16 * 1024 * 1024;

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
};
