#pragma once

#include "teams/TeamsConfig.h"

#include <QString>

#include <optional>

namespace corvela {

// The rules of the Teams setup wizard that hold no view: its steps and their moves, when the
// two typed IDs are valid, how a pasted block is split over the two fields, and the text
// that hands the IDs to a colleague. Stateless; stepHeader reads the interface language.
struct TeamsSetupSteps {
    // In wizard order; the raw value is the number in the step header. The app registration
    // step is `registerApp`, as `register` is a C++ keyword.
    enum class Step { intro = 0, registerApp = 1, permissions = 2, ids = 3, signIn = 4 };

    // The two ID fields as typed.
    struct Fields {
        QString clientID;
        QString tenantID;
        bool operator==(const Fields&) const = default;
    };

    // 0 to 4; anything else is no step.
    [[nodiscard]] static std::optional<Step> stepFromRaw(int raw);
    // Back stays on intro; next stops at signIn.
    [[nodiscard]] static Step back(Step step);
    [[nodiscard]] static Step next(Step step);
    // "Step 2 of 4"; empty on intro, which has no header.
    [[nodiscard]] static QString stepHeader(Step step);

    // Both fields trimmed and lower-cased when the client ID is a GUID and the tenant a GUID
    // or a lower-case domain name; otherwise none, and such IDs must not be saved.
    [[nodiscard]] static std::optional<TeamsConfig> validIDs(const Fields& fields);
    // Whether to show the hint on the IDs' form: both fields hold text (spaces count) but
    // they are not valid.
    [[nodiscard]] static bool showsIdHint(const Fields& fields);
    // Whether saving `fields` would replace the stored registration of a signed-in account,
    // which disconnects it.
    [[nodiscard]] static bool
    warnsOfSwitch(const Fields& fields, const std::optional<TeamsConfig>& config, bool signedIn);

    // The fields after `text` became the content of the client field (`client`) or of the
    // tenant field. A block longer than one ID that is not itself a valid ID of that field
    // is split over both fields; a block in which no ID is found stays as typed.
    [[nodiscard]] static Fields idsChanged(Fields fields, const QString& text, bool client);

    // Three lines, read back by TeamsConfig::split as the same pair.
    [[nodiscard]] static QString shareText(const TeamsConfig& ids);
};

} // namespace corvela
