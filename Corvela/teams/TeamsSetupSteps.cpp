/*
 * Checks and moves the state of a setup wizard as pure functions: each call takes the current step
 * or field texts and returns the new ones, and nothing is kept between calls. Text is trimmed and
 * lower-cased by one helper before it is judged, and validIDs is the single test that the hint and
 * the switch warning build on.
 */
#include "teams/TeamsSetupSteps.h"

#include "languages/L10n.h"
#include "teams/Teams.h"

namespace corvela {

namespace {

// One GUID is 36 characters; anything shorter is being typed, not pasted.
constexpr qsizetype kIdLength = 36;

QString normalized(const QString& text) {
    return text.trimmed().toLower();
}

} // namespace

// The upper bound is the raw value of Step::signIn; a step added to the enum needs this limit, the
// end stop in next and the "4" in stepHeader changed together.
std::optional<TeamsSetupSteps::Step> TeamsSetupSteps::stepFromRaw(int raw) {
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<Step>(raw);
}

TeamsSetupSteps::Step TeamsSetupSteps::back(Step step) {
    return step == Step::intro ? Step::intro : static_cast<Step>(static_cast<int>(step) - 1);
}

TeamsSetupSteps::Step TeamsSetupSteps::next(Step step) {
    return step == Step::signIn ? Step::signIn : static_cast<Step>(static_cast<int>(step) + 1);
}

QString TeamsSetupSteps::stepHeader(Step step) {
    if (step == Step::intro) {
        return {};
    }
    return L10n::pair(QStringLiteral("第 %d 步，共 %d 步"), QStringLiteral("Step %d of %d"),
                      {QString::number(static_cast<int>(step)), QStringLiteral("4")});
}

// Returns the normalized IDs, not the typed ones, so " ABC" is compared and saved as "abc".
std::optional<TeamsConfig> TeamsSetupSteps::validIDs(const Fields& fields) {
    TeamsConfig ids{normalized(fields.clientID), normalized(fields.tenantID)};
    if (!TeamsConfig::isGuid(ids.clientID) || !Teams::isValidTenant(ids.tenantID)) {
        return std::nullopt;
    }
    return ids;
}

bool TeamsSetupSteps::showsIdHint(const Fields& fields) {
    return !fields.clientID.isEmpty() && !fields.tenantID.isEmpty() && !validIDs(fields);
}

bool TeamsSetupSteps::warnsOfSwitch(const Fields& fields, const std::optional<TeamsConfig>& config,
                                    bool signedIn) {
    const std::optional<TeamsConfig> ids = validIDs(fields);
    return ids && config && *config != *ids && signedIn;
}

// `fields` should already hold `text` in the edited field, since each early return hands it back
// unchanged.
TeamsSetupSteps::Fields TeamsSetupSteps::idsChanged(Fields fields, const QString& text,
                                                    bool client) {
    const QString typed = normalized(text);
    if (typed.size() <= kIdLength) {
        return fields;
    }
    // A long domain name is a whole tenant, not a block to split.
    if (client ? TeamsConfig::isGuid(typed) : Teams::isValidTenant(typed)) {
        return fields;
    }
    // A block with only a tenant, pasted in the client field, moves to the tenant field and
    // empties the client field; a client found alone leaves an earlier typed tenant in place.
    const auto [foundClient, foundTenant] = TeamsConfig::split(text);
    if (foundClient) {
        fields.clientID = *foundClient;
        if (foundTenant) {
            fields.tenantID = *foundTenant;
        } else if (!client) {
            // The block replaced the tenant field's text and held no tenant.
            fields.tenantID.clear();
        }
    } else if (foundTenant) {
        if (client) {
            fields.clientID.clear();
        }
        fields.tenantID = *foundTenant;
    }
    return fields;
}

QString TeamsSetupSteps::shareText(const TeamsConfig& ids) {
    return QStringLiteral("Corvela Teams\nClient ID ") + ids.clientID +
           QStringLiteral("\nTenant ID ") + ids.tenantID;
}

} // namespace corvela
