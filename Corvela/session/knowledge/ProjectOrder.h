#pragma once

#include "kb/KbProject.h"

#include <QStringList>

#include <vector>

namespace corvela {

// The order in which the knowledge-base projects are listed, which the user sets by moving
// them (the setting "projectOrder"). Pure; any thread.
struct ProjectOrder {
    // The listed projects first, in `order` (a name listed twice keeps its first place;
    // names of projects that do not exist are ignored), then the others in their given
    // order. An empty order leaves the projects as given.
    [[nodiscard]] static std::vector<pelnor::KbProject>
    orderedProjects(std::vector<pelnor::KbProject> projects, const QStringList& order);
};

} // namespace corvela
