#pragma once

#include "main/flow.h"

#include <QJsonArray>
#include <QString>

// The contact list, friend requests and the user search.
class Contacts : public Flow {
    Q_OBJECT
public:
    explicit Contacts(Main& main);

    void signed_out() override { state_ = {}; }
    // A tab keeps the search and its results.
    void save_place(QJsonObject& place) const override;
    void restore_place(const QJsonObject& place) override;

    // The search text; it outlives a sign-out.
    QString query_text;

    struct State {
        QJsonArray search_results;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }

private:
    State state_;
};
