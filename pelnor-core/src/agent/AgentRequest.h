#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelnor::agent {

// The question of one research run and what bounds it.
struct AgentRequest {
    std::string question;
    // Who the user is and today's date; may be empty.
    std::string about;
    // Earlier questions and answers of the same conversation; may be empty.
    std::string history;
    // The answer language; empty means the language of the question.
    std::string language;
    // Whether an answer from general knowledge is allowed when the records have none.
    bool allow_general = false;
    // When all catalog files together have at most this many characters, they are all
    // given in full at the start.
    std::uint64_t full_limit = 0;
    // Characters of material the run may give the model in all.
    std::uint64_t total_limit = 0;
    // Characters of one file given by one read.
    std::uint64_t file_limit = 0;
    // Progress reports "kind|detail", called from the run's thread; may be empty.
    std::function<void(const std::string&)> progress;
};

} // namespace pelnor::agent
