#pragma once

#include "main/flow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class QLabel;
class QWidget;

// The profile page and the leaderboard, which is loaded a page at a time.
class ProfileScreens : public Flow {
    Q_OBJECT
public:
    explicit ProfileScreens(Controller& main);

    void profile_page();
    void ranking_page();
    // Loads the leaderboard page that starts at `offset` and shows it, unless
    // a newer load, a sign-out or leaving the leaderboard overtook it.
    virtual QCoro::Task<> load_rankings(int offset);
    // The leaderboard shown is loaded again from where it stands.
    void reload_rankings() { load_rankings(state_.rank_offset); }
    // Total matches, win rate and best streak, in three equal columns.
    void stat_line(QWidget* parent, qint64 total, qint64 wins, qint64 best);
    // "%d%%" to the nearest integer, halves away from zero; "—" without matches.
    static QString win_rate(qint64 wins, qint64 total);
    void signed_out() override;
    // The rankings and the match list load again whenever their view opens.
    void entered(const QString& view) override;
    // Loads the player's recent matches for the profile and shows them, unless
    // a newer load, a sign-out or leaving the profile overtook it.
    virtual QCoro::Task<> load_matches();
    void reload_matches() { load_matches(); }
    // The reason a match ended, in words, as the player who had `result` reads it.
    static QString match_reason(const QString& reason, const QString& result);

    struct State {
        int rank_offset = 0;
        QJsonObject rank_data;
        QString rank_error;
        QJsonArray recent_matches;
        QString matches_error;
        bool matches_loaded = false;
        bool operator==(const State&) const = default;
    };
    State& state() { return state_; }
    // Counts leaderboard requests; an answer whose number moved on is dropped.
    int rank_request() const { return rank_request_; }
    int matches_request() const { return matches_request_; }

    static constexpr int RANK_PAGE_SIZE = 30;
    static constexpr int RECENT_MATCHES = 5;

private:
    void identity_card(const QJsonObject& me);
    void statistics_card(const QJsonObject& summary);
    void menu_card();
    void recent_matches_card();
    void match_row(QWidget* list, const QJsonObject& match);
    void own_rank_card(const QJsonObject& mine);
    void ranking_list(const QJsonArray& players);
    QWidget* ranking_row(QWidget* list, const QJsonObject& entry);
    void paging_row(bool has_more);
    // Keeps `text` at its natural width at the end of its row.
    static QLabel* natural(QLabel* text);

    State state_;
    int rank_request_ = 0;
    int matches_request_ = 0;
};
