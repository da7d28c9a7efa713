#pragma once

#include <QHashFunctions>
#include <QString>

namespace sorvandel {

// Download state of an item in cloud storage. Linux has no ubiquitous items, so the listing always
// derives `local`; the other cases exist for the records and views that show them.
struct CloudItemState {
    enum class Kind { local, current, downloaded, downloading, notDownloaded, error };

    Kind kind = Kind::local;
    QString errorText; // the failure's description; only for `error`

    static CloudItemState local() { return {}; }
    static CloudItemState error(const QString& text) { return {Kind::error, text}; }
    static CloudItemState of(Kind kind) { return {kind, {}}; }

    bool isError() const { return kind == Kind::error; }

    friend bool operator==(const CloudItemState& a, const CloudItemState& b) {
        return a.kind == b.kind && (a.kind != Kind::error || a.errorText == b.errorText);
    }
};

inline size_t qHash(const CloudItemState& state, size_t seed = 0) {
    return state.kind == CloudItemState::Kind::error ? qHashMulti(seed, int(state.kind), state.errorText)
                                                     : qHashMulti(seed, int(state.kind));
}

} // namespace sorvandel
