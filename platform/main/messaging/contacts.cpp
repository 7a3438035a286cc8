#include "contacts.h"

#include "main/views.h"

Contacts::Contacts(Main& main) : Flow(main) {}

void Contacts::save_place(QJsonObject& place) const {
    place[u"query"_qs] = query_text;
    place[u"results"_qs] = state_.search_results;
}

void Contacts::restore_place(const QJsonObject& place) {
    if (place.value(u"page"_qs).toString() != Views::FIND)
        return;
    query_text = place.value(u"query"_qs).toString();
    state_.search_results = place.value(u"results"_qs).toArray();
}
