/*
 * Sorts projects by giving each one a number: its place in the order list or, when it is not
 * listed, a number past the end of that list that grows with its input position.
 */
#include "session/knowledge/ProjectOrder.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <utility>

namespace corvela {

std::vector<pelnor::KbProject>
ProjectOrder::orderedProjects(std::vector<pelnor::KbProject> projects, const QStringList& order) {
    if (order.isEmpty()) {
        return projects;
    }
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i) {
        position.tryEmplace(order[i], i);
    }
    std::vector<std::pair<qsizetype, pelnor::KbProject>> keyed;
    keyed.reserve(projects.size());
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const auto listed = position.constFind(QString::fromStdString(projects[i].name));
        // With 3 names in the order, an unlisted project at input index 1 gets 3 + 1 = 4, behind
        // the listed keys 0 to 2.
        const qsizetype key =
            listed != position.constEnd() ? *listed : order.size() + static_cast<qsizetype>(i);
        keyed.emplace_back(key, std::move(projects[i]));
    }
    // Projects that share a listed name share a key; the stable sort keeps their input order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<pelnor::KbProject> ordered;
    ordered.reserve(keyed.size());
    for (auto& [key, project] : keyed) {
        ordered.push_back(std::move(project));
    }
    return ordered;
}

} // namespace corvela
