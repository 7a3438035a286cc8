#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// SHA-256 through OpenSSL, fed piece by piece; digests are written as 64
// lower-case hexadecimal digits.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qsizetype size);
    void add(const QByteArray& bytes) { add(bytes.constData(), bytes.size()); }
    // Ends the digest; further calls answer the same text.
    QString hex();

    static QString of(const QByteArray& bytes);
    static QString of(const char* data, qsizetype size);
    // The empty text when the file cannot be read.
    static QString of_file(const QString& path);
    // 64 hexadecimal digits, in either case (a digest to compare, not yet compared).
    static bool is_digest(const QString& text);

private:
    EVP_MD_CTX* ctx_;
    QString hex_;
};
