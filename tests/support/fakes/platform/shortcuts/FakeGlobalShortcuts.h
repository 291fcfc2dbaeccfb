#pragma once

#include "platform/shortcuts/GlobalShortcuts.h"

#include <QSet>

namespace corvela {

// Binds at once what the test does not hold back, and presses keys when the test says.
class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    void bind(const std::vector<Key>& keys, Pressed pressed, Done done) override;
    void unbind() override;
    QString kind() const override { return QStringLiteral("fake"); }

    // A press of `id`, as the desktop reports it: nothing unless it is bound.
    void press(const QString& id);

    // Keys another program holds, by id; a failure makes every bind fail.
    QSet<QString> taken;
    std::optional<QString> failure;

    int binds = 0;
    std::vector<Key> asked;
    QStringList bound;

private:
    Pressed pressed_;
};

} // namespace corvela
