/*
 * Stands in for the model and the project library that agent::research works with, so that a test
 * can fix the replies and read back what was asked. A test fills the reply queue and the maps
 * first, runs the research, and then inspects steps() or reads(). Both fakes answer with futures
 * that are already complete, so no network takes part. The mutexes cover only the queued replies
 * and the records of calls; the public fields are plain data, to be set before a run starts.
 */
#pragma once

#include "agent/Library.h"
#include "agent/Model.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pelnor::test {

// A research model with scripted replies, one per step in order; every step is kept.
class ScriptedModel final : public agent::Model {
public:
    struct Step {
        std::string system;
        std::vector<std::string> turns;
    };

    bool usable = true;

    void reply(CoreResult<std::string> answer) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(answer));
    }

    std::vector<Step> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

    bool available() const override { return usable; }

    // The call is recorded before a reply is looked for, so steps() also counts a step that found
    // the queue empty. Running out yields an internal error at once, so a run that takes one step
    // too many fails instead of hanging.
    Future<std::string> step(std::string system, std::vector<std::string> turns) override {
        std::lock_guard lock(mutex_);
        steps_.push_back({std::move(system), std::move(turns)});
        if (replies_.empty()) {
            return Future<std::string>::ready_with(
                std::unexpected(CoreError::internal("no scripted reply")));
        }
        auto answer = std::move(replies_.front());
        replies_.pop_front();
        return Future<std::string>::ready_with(std::move(answer));
    }

private:
    mutable std::mutex mutex_;
    std::deque<CoreResult<std::string>> replies_;
    std::vector<Step> steps_;
};

// A library held in memory: catalog entries, file and transcript texts by name, search
// results by query, and the live text. Searches and reads are kept.
class MemoryLibrary final : public agent::Library {
public:
    std::vector<agent::CatalogEntry> entries;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> transcripts;
    std::map<std::string, std::vector<Passage>> hits;
    std::string live;

    // Adds a catalog entry and its text; chars is the text's length.
    void add(std::string name, std::string text, std::uint64_t transcriptChars = 0) {
        // The name is copied here because the last statement moves it into the map; with the two
        // swapped, the entry could be listed under an emptied name.
        entries.push_back({.project = "P",
                           .name = name,
                           .outline = "",
                           .chars = text.size(),
                           .transcript_chars = transcriptChars});
        files[std::move(name)] = std::move(text);
    }

    std::vector<std::string> reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    std::vector<agent::CatalogEntry> catalog() const override { return entries; }

    std::optional<agent::LibraryText> read(const std::string& name,
                                           bool transcript) const override {
        {
            std::lock_guard lock(mutex_);
            // Noted before the lookup, so a name that is not found is recorded too.
            reads_.push_back((transcript ? "transcript:" : "read:") + name);
        }
        const auto& texts = transcript ? transcripts : files;
        const auto it = texts.find(name);
        if (it == texts.end()) {
            return std::nullopt;
        }
        return agent::LibraryText{.project = "P", .text = it->second};
    }

    Future<std::vector<Passage>> search(std::string query, std::uint32_t k) override {
        // Indexing adds an empty list for an unknown query, which then yields no passages rather
        // than an error. Working on a copy keeps the scripted list whole when the result is cut to
        // k.
        auto found = hits[query];
        if (found.size() > k) {
            found.resize(k);
        }
        return Future<std::vector<Passage>>::ready_with(std::move(found));
    }

    std::string live_text() const override { return live; }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> reads_;
};

} // namespace pelnor::test
