#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The current row of a result, its columns read by the names the statement
// gives them. The result's columns are looked up once, when the reader is
// made after the statement ran; it follows the query as it moves on.
class Row {
public:
    explicit Row(const QSqlQuery& query) : query_(query), columns_(query.record()) {}

    QVariant value(const char* column) const;
    qint64 integer(const char* column) const { return value(column).toLongLong(); }
    int small_integer(const char* column) const { return value(column).toInt(); }
    QString text(const char* column) const { return value(column).toString(); }
    bool flag(const char* column) const { return value(column).toBool(); }
    QByteArray bytes(const char* column) const { return value(column).toByteArray(); }
    // A column that holds a JSON record or list as text.
    QJsonObject object(const char* column) const;
    QJsonArray array(const char* column) const;

private:
    const QSqlQuery& query_;
    QSqlRecord columns_;
};
