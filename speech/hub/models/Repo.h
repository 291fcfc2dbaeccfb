#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelnor::speech {

// A model repository of the model hub that the speech package fetches from: where its files
// live on the hub (remote path, revision, folder inside the repository) and where its cached
// copy lives (folder name under the models folder). Constant data, safe from any thread.
// Only the repositories the program uses are carried.
class Repo {
public:
    enum class Case : unsigned char { diarizer, sortformer, nemotron3Diarization };

    // The segmentation and speaker-embedding models, pinned to a fixed commit.
    static const Repo diarizer;
    // The streaming Sortformer diarizer.
    static const Repo sortformer;
    // The streaming Nemotron-3 diarizer and its companion files.
    static const Repo nemotron3Diarization;

    constexpr explicit Repo(Case value) : case_(value) {}

    // Every row, in declaration order.
    static std::span<const Repo> allCases();
    // The row whose rawValue is exactly `rawValue` (case-sensitive), or none.
    static std::optional<Repo> fromRawValue(std::string_view rawValue);

    Case value() const { return case_; }
    // Organisation "/" repository name (and "/" qualifier for rows sharing a repository).
    std::string rawValue() const;
    // The row's name without the organisation.
    std::string name() const;
    // The repository on the hub: organisation "/" repository name.
    std::string remotePath() const;
    // "main", or a fixed commit id of 40 lowercase hex digits.
    std::string revision() const;
    // The folder inside the repository holding this row's files, when it has one.
    std::optional<std::string> subPath() const;
    // The cached copy's folder under the models folder; by default the name without "-coreml".
    std::string folderName() const;

    bool operator==(const Repo&) const = default;

private:
    Case case_;
};

inline constexpr Repo Repo::diarizer{Repo::Case::diarizer};
inline constexpr Repo Repo::sortformer{Repo::Case::sortformer};
inline constexpr Repo Repo::nemotron3Diarization{Repo::Case::nemotron3Diarization};

} // namespace pelnor::speech

template <> struct std::hash<pelnor::speech::Repo> {
    std::size_t operator()(const pelnor::speech::Repo& repo) const noexcept {
        return static_cast<std::size_t>(repo.value());
    }
};
