#pragma once

#include "files/BrowserSearchScope.h"
#include "files/DetailedSearchCriteria.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace sorvandel {

// A named search the user saved: text, scope and filters. Identified by `id`. Plain value.
struct SavedSearch {
    QUuid id;
    QString name;
    QString query;
    BrowserSearchScope scope = BrowserSearchScope::currentFolder;
    DetailedSearchCriteria criteria;

    // All five keys are written ("id" as an upper-case UUID, "scope" as its raw text, "criteria" nested).
    QJsonObject toJson() const;
    // Every key is required; a mistyped value, an unknown scope or bad criteria fail the record.
    static Result<SavedSearch> fromJson(const QJsonObject& object);

    friend bool operator==(const SavedSearch&, const SavedSearch&) = default;
};

} // namespace sorvandel
