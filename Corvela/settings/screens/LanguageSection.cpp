#include "settings/screens/LanguageSection.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "session/Engine.h"
#include "settings/DefaultLanguage.h"
#include "settings/Settings.h"

namespace corvela {

namespace {
const QString kLanguage = QStringLiteral("defaultLanguage");
const QString kNotes = QStringLiteral("notesInDefaultLanguage");
} // namespace

LanguageSection::LanguageSection(QObject* parent) : SettingsSection(parent) {}

LanguageSection::~LanguageSection() = default;

QString LanguageSection::title() const {
    return L10n::text(QStringLiteral("语言 / Language"));
}

QString LanguageSection::pickerLabel() const {
    return L10n::text(QStringLiteral("默认语言 / Default language"));
}

QString LanguageSection::notesLabel() const {
    return L10n::text(
        QStringLiteral("笔记和回答用默认语言 / Notes and answers in the default language"));
}

QString LanguageSection::explanation() const {
    return L10n::text(QStringLiteral(
        "界面用默认语言。打开开关后，笔记、问答和会议标题也用它，不管会议说的是哪种语言；关闭则跟随"
        "会议"
        "的语言。已有的记录不变。 / The interface is in the default language. With the switch on, "
        "notes, Q&A and meeting titles are written in it too, whatever language the meeting is "
        "held in; off, they follow the meeting. Existing records stay as they are."));
}

QString LanguageSection::defaultLanguageName() const {
    return DefaultLanguage::choice(defaultLanguage_).name;
}

void LanguageSection::setDefaultLanguage(const QString& code) {
    if (!settings() || code == defaultLanguage_ || languages_.indexOf(code) < 0) {
        return;
    }
    settings()->setValue(kLanguage, code);
    engine()->applyAiSettings();
}

void LanguageSection::setNotesInDefaultLanguage(bool on) {
    if (!settings() || on == notesInDefaultLanguage_) {
        return;
    }
    settings()->setValue(kNotes, on);
    engine()->applyAiSettings();
}

void LanguageSection::attached() {
    std::vector<Choice> choices;
    for (const DefaultLanguage::Choice& choice : DefaultLanguage::choices()) {
        // Each language by its own name, whatever the interface language.
        choices.push_back({choice.code, choice.name, true, choice.target});
    }
    languages_.setChoices(std::move(choices));
    settingChanged(kLanguage);
    settingChanged(kNotes);
}

void LanguageSection::settingChanged(const QString& key) {
    if (key == kLanguage) {
        assign(this, defaultLanguage_, DefaultLanguage::currentCode(*settings()),
               &LanguageSection::defaultLanguageChanged);
    } else if (key == kNotes) {
        assign(this, notesInDefaultLanguage_, settings()->boolean(kNotes, true),
               &LanguageSection::notesInDefaultLanguageChanged);
    }
}

} // namespace corvela
