#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The title and icon of a language label: the caller's name when it gives one, else the
// language's short label or its menu name in the interface language; the icon the language's
// flag image, a globe for automatic detection, or none. The title follows a live switch of
// the interface language. Main thread only.
class LanguageTitle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    // The compact label ("EN", "粤语") instead of the language's menu name.
    Q_PROPERTY(bool short READ isShort WRITE setShort NOTIFY shortChanged)
    // A title that wins over both; empty for none.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The flag image's URL; empty without one.
    Q_PROPERTY(QString flagSource READ flagSource NOTIFY codeChanged)
    Q_PROPERTY(bool showsGlobe READ showsGlobe NOTIFY codeChanged)

public:
    explicit LanguageTitle(QObject* parent = nullptr);
    ~LanguageTitle() override;

    Engine* engine() const;
    // Once: the controller whose interface language the title follows.
    void setEngine(Engine* engine);

    QString code() const { return code_; }
    void setCode(const QString& code);
    bool isShort() const { return short_; }
    void setShort(bool isShort);
    QString name() const { return name_; }
    void setName(const QString& name);

    QString text() const { return text_; }
    QString flagSource() const;
    bool showsGlobe() const { return code_.isEmpty(); }

    // The title of `code` in the interface language.
    static QString titleOf(const QString& code, bool isShort, const QString& name);

signals:
    void engineChanged();
    void codeChanged();
    void shortChanged();
    void nameChanged();
    void textChanged();

private:
    void update();

    QPointer<Engine> engine_;
    QString code_;
    bool short_ = false;
    QString name_;
    QString text_;
};

} // namespace corvela
