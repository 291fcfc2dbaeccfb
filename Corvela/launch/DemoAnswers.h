#pragma once

#include "asking/ProjectAnswer.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvela::Demo {

// The demo's two answers asked of its project, in English for "en" and in Chinese for every
// other language: each from the knowledge base, with a new id; the first 2,400 s before
// `now`, the second 120 s after the first. The second answer's first source is
// `newestRecord`, the file of the project's newest record (an empty file name without one).
std::vector<ProjectAnswer> projectAnswers(const QString& language,
                                          const std::optional<QString>& newestRecord,
                                          std::chrono::system_clock::time_point now);

} // namespace corvela::Demo
