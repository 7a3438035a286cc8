// ConfigStore against a model: the fuzzer's bytes are a script of set, erase,
// clear and save/load steps. Whatever set() accepts must come back from the
// file exactly (text, integer or boolean, in the order set); whatever it
// refuses must change nothing.
#include "core/config_store.h"
#include "support/check.h"
#include "support/store_compare.h"

#include <QVariant>

namespace {

// Characters the format has reasons to fear, picked by the bytes above 0x7f.
const char16_t SPECIAL[] = {u'[',   u']',    u';',    u'#',   u'=',    u'"',   u'\\',  u' ',
                            u'\t',  u'\r',   u'\n',   u'\0',  u'\x7f', 0x00e9, 0x4e2d, 0x00a0,
                            0x0085, 0x2028,  0xfeff,  0xfffd, 0xd83d,  0xde00, 0xdc00, 0xd800,
                            0xffff, u'\x01', u'\x1b', u'%',   u'n',    u't'};

// Turns script bytes into names and values for the steps. Each draw consumes bytes, so the order
// of the calls decides what the rest of the input means.
class Generator {
public:
    explicit Generator(fuzz::Script& script) : s_(script) {}

    // The length is 0 to max inclusive, fewer when the script runs out. One byte makes one
    // character: 0x85 gives SPECIAL[5], a double quote. A byte from 0xc0 up adds two UTF-16 units,
    // so the result can hold up to twice max. Surrogate halves from SPECIAL may stay alone or
    // happen to form a pair.
    QString text(int max) {
        const int length = s_.byte() % (max + 1);
        QString out;
        for (int i = 0; i < length && !s_.done(); ++i) {
            const uint8_t b = s_.byte();
            if (b < 0x80)
                out += QChar(char16_t(b));
            else if (b < 0xc0)
                out += QChar(SPECIAL[(b - 0x80) % std::size(SPECIAL)]);
            else
                out += QString::fromUtf16(u"\U0001F600"); // a whole surrogate pair
        }
        return out;
    }

    // Mostly a few fixed names, so that steps meet the same sections and keys again.
    QString name(const char16_t* const* pool, int pool_size) {
        const uint8_t b = s_.byte();
        // 160 of the 256 byte values pick from the pool: 0x07 with the five KEYS gives index 2,
        // "text". The others lead to free text, which reads its own length byte next.
        if (b < 0xa0)
            return QString::fromUtf16(pool[b % pool_size]);
        return text(12);
    }

    QVariant value() {
        switch (s_.byte() % 4) {
        case 0:
            return QVariant(qint64(s_.word(8)));
        case 1:
            return QVariant(bool(s_.byte() & 1));
        case 2:
            return QVariant(int(qint32(s_.word(4))));
        default:
            return QVariant(text(40));
        }
    }

private:
    // A reference, because the step loop reads its choices from the same script; a copy would hand
    // the same bytes out twice.
    fuzz::Script& s_;
};

const char16_t* const SECTIONS[] = {u"account", u"drafts", u"join", u"game one"};
const char16_t* const KEYS[] = {u"token", u"owner", u"text", u"a b", u"x"};

bool has_lone_surrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A high half followed by a low one is skipped as a pair, so d83d de00 passes, while d83d
        // at the end or de00 without a high half before it counts as lone.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The names the file format can hold, as the store documents them: no control
// characters, no lone surrogates, no white space around them; a key also not
// empty, without "=" and not starting with "[", ";" or "#". A value of text
// may hold anything.
bool plain_name(const QString& name) {
    // The empty test must come first, since front() and back() need a character. An empty name
    // passes here: it is valid for a section, and should_accept() rules it out for a key.
    // isSpace() also covers 0x00a0, 0x0085 and 0x2028.
    if (!name.isEmpty() && (name.front().isSpace() || name.back().isSpace()))
        return false;
    const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    return !control && !has_lone_surrogate(name);
}

bool should_accept(const QString& section, const QString& key) {
    return plain_name(section) && plain_name(key) && !key.isEmpty() && !key.contains(u'=') &&
           !key.startsWith(u'[') && !key.startsWith(u';') && !key.startsWith(u'#');
}

// What the store should hold: sections and keys in the order first set.
struct Model {
    // Lists, not maps, because the order is part of what is compared. set() looks a name up before
    // appending, so names stay unique.
    QList<QPair<QString, QList<QPair<QString, QVariant>>>> sections;

    auto find(const QString& name) {
        return std::find_if(sections.begin(), sections.end(),
                            [&](const auto& s) { return s.first == name; });
    }
    void set(const QString& section, const QString& key, const QVariant& value) {
        auto s = find(section);
        if (s == sections.end()) {
            sections.append({section, {}});
            // Appending may move the list's storage, so the iterator is taken again.
            s = sections.end() - 1;
        }
        for (auto& entry : s->second)
            if (entry.first == key) {
                // Overwriting in place keeps the key's position: setting a, b, a leaves the order
                // a, b.
                entry.second = value;
                return;
            }
        s->second.append({key, value});
    }
    // Removes only the entry. A section that loses its last key stays in the model with an empty
    // list, and check_against() then expects the store to list it too.
    void erase_key(const QString& section, const QString& key) {
        auto s = find(section);
        if (s != sections.end())
            s->second.removeIf([&](const auto& e) { return e.first == key; });
    }
    void erase_section(const QString& section) {
        sections.removeIf([&](const auto& s) { return s.first == section; });
    }
    // The model written as a store by the one path that needs no file.
    ConfigStore as_store() const {
        ConfigStore store;
        // A section without entries never reaches set() and so is absent from the result; callers
        // comparing whole stores must rule that case out first.
        for (const auto& [name, entries] : sections)
            for (const auto& [key, value] : entries)
                store.set(name, key, value);
        return store;
    }
    bool holds_empty_section() const {
        return std::any_of(sections.begin(), sections.end(),
                           [](const auto& s) { return s.second.isEmpty(); });
    }
};

// Integers of either width are expected back as qint64: int -1 becomes a 64-bit -1. Without this
// the type comparison in check_against() would fail for every int.
QVariant stored_form(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString)
        return value;
    return QVariant(value.toLongLong());
}

void check_against(const ConfigStore& store, const Model& model, const char* when) {
    const QString at = QString::fromLatin1(when) + QStringLiteral(": ");
    QStringList names;
    for (const auto& s : model.sections)
        names.append(s.first);
    FUZZ_CHECK(store.sections() == names,
               at + QStringLiteral("sections [%1] instead of [%2]")
                        .arg(store.sections().join(u'|'), names.join(u'|')));
    for (const auto& [name, entries] : model.sections) {
        QStringList keys;
        for (const auto& e : entries)
            keys.append(e.first);
        FUZZ_CHECK(store.keys(name) == keys,
                   at + QStringLiteral("keys of [%1]: [%2] instead of [%3]")
                            .arg(name, store.keys(name).join(u'|'), keys.join(u'|')));
        for (const auto& [key, value] : entries) {
            const QVariant got = store.get(name, key);
            // The type is compared as well, because QVariant's equality can treat numbers of
            // different types as equal.
            FUZZ_CHECK(got.typeId() == value.typeId() && got == value,
                       at + QStringLiteral("[%1] %2 = %3 instead of %4")
                                .arg(name, key, fuzz::describe(got), fuzz::describe(value)));
        }
    }
}

void round_trip(ConfigStore& store, const Model& model) {
    const QString path = fuzz::scratch_dir() + QStringLiteral("/model.cfg");
    FUZZ_CHECK(store.save(path), QStringLiteral("save() failed"));
    ConfigStore loaded;
    FUZZ_CHECK(loaded.load(path), QStringLiteral("load() refused the file that save() wrote"));
    check_against(loaded, model, "after save and load");
    // Later steps go on with the loaded store, so they also test changes to a store that came from
    // a file.
    store = loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Script script(data, size);
    Generator gen(script);
    ConfigStore store;
    Model model;
    int steps = 0;
    // At most 63 steps run, which bounds the cost of one input.
    while (!script.done() && ++steps < 64) {
        switch (script.byte() % 8) {
        case 0:
        case 1:
        case 2: {
            // Section, key and value are drawn in separate statements because the order in which
            // call arguments are evaluated is unspecified, and an input must always replay the
            // same way.
            const QString section = gen.name(SECTIONS, int(std::size(SECTIONS)));
            const QString key = gen.name(KEYS, int(std::size(KEYS)));
            const QVariant value = gen.value();
            const bool accepted = store.set(section, key, value);
            FUZZ_CHECK(accepted == should_accept(section, key),
                       QStringLiteral("set([%1] %2) answered %3").arg(section, key).arg(accepted));
            if (accepted)
                model.set(section, key, stored_form(value));
            // Runs after a refusal too, when the model was left alone, so a refused set() that
            // changed something shows up here.
            check_against(store, model, "after set");
            break;
        }
        case 3:
            // Guards the modulo below against an empty list. The section comes from the model so
            // that the erase meets an existing one; the key may still be absent, and then nothing
            // may change.
            if (!model.sections.isEmpty()) {
                const QString section = model.sections[script.byte() % model.sections.size()].first;
                const QString key = gen.name(KEYS, int(std::size(KEYS)));
                store.erase_key(section, key);
                model.erase_key(section, key);
                check_against(store, model, "after erase_key");
            }
            break;
        case 4: {
            const QString section = gen.name(SECTIONS, int(std::size(SECTIONS)));
            store.erase_section(section);
            model.erase_section(section);
            check_against(store, model, "after erase_section");
            break;
        }
        case 5:
            // Clears for one byte value in four, so that scripts can build up content. The result
            // is checked by a later step or by the final round trip.
            if (script.byte() % 4 == 0) {
                store.clear();
                model.sections.clear();
            }
            break;
        default:
            round_trip(store, model);
        }
    }
    // Even an empty script gets here, so saving and loading an empty store is covered.
    round_trip(store, model);
    // encode() of the model built afresh gives the same file text as the store.
    if (!model.holds_empty_section())
        FUZZ_CHECK(model.as_store().encode() == store.encode(),
                   QStringLiteral("the same content encodes two ways"));
    return 0;
}
