/*
 * Checks how a list of projects is put into the user's saved order. Each row of a table goes
 * through orderedProjects and the resulting names are compared.
 */
#include "session/knowledge/ProjectOrder.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

std::vector<pelnor::KbProject> projects(std::initializer_list<const char*> names) {
    std::vector<pelnor::KbProject> made;
    for (const char* name : names) {
        made.push_back({.name = name});
    }
    return made;
}

std::vector<std::string> names(const std::vector<pelnor::KbProject>& projects) {
    std::vector<std::string> made;
    for (const auto& project : projects) {
        made.push_back(project.name);
    }
    return made;
}

TEST(ProjectOrder, ListedProjectsFirstInTheUsersOrderThenTheRest) {
    struct Row {
        QStringList order;
        std::vector<pelnor::KbProject> given;
        std::vector<std::string> expected;
    };
    // An entry with no project behind it, such as X, adds nothing, and a repeated entry counts at
    // its first place, so B, A, B gives B, A. Projects the order leaves out keep their given
    // sequence: an empty order returns C, A, B unsorted.
    const Row rows[] = {
        {{}, projects({"C", "A", "B"}), {"C", "A", "B"}},
        {{"B", "A"}, projects({"A", "B", "C", "D"}), {"B", "A", "C", "D"}},
        {{"X", "B"}, projects({"A", "B"}), {"B", "A"}},
        {{"B", "A", "B"}, projects({"A", "B"}), {"B", "A"}},
        {{"D"}, projects({"C", "D", "A"}), {"D", "C", "A"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(names(ProjectOrder::orderedProjects(row.given, row.order)), row.expected);
    }
}

} // namespace
} // namespace corvela
