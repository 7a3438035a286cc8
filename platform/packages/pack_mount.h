#pragma once

#include <QString>

// A package file mapped into memory and, once its bytes have proven to be the
// expected package, added to the resource tree at its root. The mapping is
// what the resource tree reads from, so it lives as long as this object; a
// mounted package is kept for the whole run.
class PackMount {
public:
    explicit PackMount(const QString& path);
    ~PackMount();
    PackMount(const PackMount&) = delete;
    PackMount& operator=(const PackMount&) = delete;

    // The SHA-256 of the mapped bytes; empty when the file cannot be mapped.
    QString digest();
    // Adds the files to the resource tree without replacing any path that is
    // already there. Refused unless every file of the package lies under
    // games/<id>/, so that a package can neither stand in for another game
    // nor for the app's own files.
    bool mount(const QString& id);
    bool is_mounted() const { return mounted_; }

private:
    bool only_under(const QString& id) const;

    QString path_;
    const uchar* data_ = nullptr;
    qint64 size_ = 0;
    bool mounted_ = false;
};
