#include "settings/screens/CaptionsSection.h"

#include "languages/L10n.h"
#include "settings/Settings.h"

#include <algorithm>

namespace corvela {

CaptionsSection::CaptionsSection(QObject* parent) : SettingsSection(parent) {}

CaptionsSection::~CaptionsSection() = default;

QString CaptionsSection::title() const {
    return L10n::text(QStringLiteral("字幕 / Captions"));
}

QString CaptionsSection::explanation() const {
    return L10n::text(QStringLiteral(
        "笔记 / 问答 / 知识库面板可吸附在字幕窗底部或两侧，也可分离；吸附时共享边长度一起变，另一边"
        "拖面板边缘调整。正文需要更高的不透明度才好读。 / The notes / Q&A / KB panel docks under "
        "or "
        "beside the caption window, or floats; docked, the shared edge resizes together and the "
        "other edge is dragged on the panel. Body text needs a higher opacity to stay readable."));
}

void CaptionsSection::setValue(const QString& key, double value) {
    const auto rows = SliderRow::all();
    const auto row = std::ranges::find(rows, key, &SliderRow::key);
    if (row == rows.end() || !settings()) {
        return;
    }
    settings()->setValue(key, row->snapped(value));
}

void CaptionsSection::attached() {
    update();
}

void CaptionsSection::settingChanged(const QString& key) {
    if (std::ranges::contains(SliderRow::all(), key, &SliderRow::key)) {
        update();
    }
}

void CaptionsSection::update() {
    std::vector<SliderRow> shown;
    for (SliderRow row : SliderRow::all()) {
        // The registered defaults are in place before a window opens, so the initial value
        // stands in only without them.
        row.value = std::clamp(settings()->number(row.key, row.initial), row.from, row.to);
        shown.push_back(std::move(row));
    }
    rows_.replaceAll(std::move(shown), [](const SliderRow& row) { return row.key; });
}

} // namespace corvela
