#include "hub/models/Repo.h"

#include <array>

namespace pelnor::speech {

namespace {

constexpr std::string_view kOrganisation = "Tovarel";

struct Row {
    Repo repo;
    std::string_view name;
    std::string_view revision;
    // Empty when the row takes the default rule: its name without "-coreml".
    std::string_view folderName;
};

// The repository names and the pinned commit are settings of the registry.
constexpr std::array<Row, 3> kRows{{
    {Repo::diarizer, "speaker-diarization-coreml", "df2625ac79a7ac6b65ad868fee6d80f320da4232", ""},
    {Repo::sortformer, "diar-streaming-sortformer-coreml", "main", "sortformer"},
    {Repo::nemotron3Diarization, "nemotron-3-diarization-coreml", "main", ""},
}};

constexpr std::array<Repo, 3> kAllCases{Repo::diarizer, Repo::sortformer,
                                        Repo::nemotron3Diarization};

const Row& row(Repo repo) {
    for (const auto& r : kRows) {
        if (r.repo == repo) {
            return r;
        }
    }
    return kRows[0];
}

} // namespace

std::span<const Repo> Repo::allCases() {
    return kAllCases;
}

std::optional<Repo> Repo::fromRawValue(std::string_view rawValue) {
    for (const auto& repo : kAllCases) {
        if (repo.rawValue() == rawValue) {
            return repo;
        }
    }
    return std::nullopt;
}

std::string Repo::rawValue() const {
    // None of the carried rows shares a repository, so none carries a qualifier.
    return remotePath();
}

std::string Repo::name() const {
    return std::string(row(*this).name);
}

std::string Repo::remotePath() const {
    return std::string(kOrganisation) + "/" + name();
}

std::string Repo::revision() const {
    return std::string(row(*this).revision);
}

std::optional<std::string> Repo::subPath() const {
    return std::nullopt;
}

std::string Repo::folderName() const {
    const Row& r = row(*this);
    if (!r.folderName.empty()) {
        return std::string(r.folderName);
    }
    std::string folder(r.name);
    constexpr std::string_view suffix = "-coreml";
    for (auto at = folder.find(suffix); at != std::string::npos; at = folder.find(suffix)) {
        folder.erase(at, suffix.size());
    }
    return folder;
}

} // namespace pelnor::speech
