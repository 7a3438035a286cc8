#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The column of a chat thread. Each control in it carries a key and the
// record it was built from; showing a new list keeps every control whose key
// and record are unchanged where it is, builds only the new or changed ones
// and takes out the rest. A reload of a long thread then costs what changed.
class ThreadView : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        // Everything the control shows; a control is rebuilt when it differs.
        QJsonObject content;
        // Builds the control into the view (as a builder appends it).
        std::function<QWidget*(QWidget* parent)> build;
    };

    explicit ThreadView(QWidget* parent = nullptr);

    // Makes the view show `items`, in this order.
    void show_items(const QList<Item>& items);
    // How many controls the last show_items built (the rest were kept).
    int built() const { return built_; }
    int count() const;
    void clear();

private:
    struct Shown {
        QJsonObject content;
        QPointer<QWidget> widget;
    };
    QVBoxLayout* layout_;
    QHash<QString, Shown> shown_;
    int built_ = 0;
};
