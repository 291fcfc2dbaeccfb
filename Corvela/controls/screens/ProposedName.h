#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvela {

// Opens a save dialog showing the name it proposes, also in Qt's own file dialog, the one used
// where the desktop has no file-chooser portal: that dialog fills its name field only for a file
// that already exists, so a new file's proposed name would open as an empty field, to be typed
// again. A desktop's dialog is only opened: it takes the name from the selected file itself.
// Main thread.
class ProposedName : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Opens `dialog` (a FileDialog saving, its selectedFile set) and puts the selected file's
    // name into the name field of Qt's own dialog, with the name before its extension selected
    // and the keyboard there, so that typing renames while keeping the format. Leaves the field
    // alone when no dialog of Qt's own shows that file.
    Q_INVOKABLE static void open(QObject* dialog);
};

} // namespace corvela
