pragma ComponentBehavior: Bound

import QtQuick
import Pelnor.Library
import Pelnor.Asking
import Pelnor.Teams

// A project's ask page pushed over the main window: its back button pops it, a source opens
// on the window's stack, and the Teams button opens a new chat picker each time, whose drafted
// reply is asked at once. The main window makes it by name when it is first pushed, so that
// the asking and Teams screens load then.
ProjectAskPage {
    id: page

    required property MainWindow window

    objectName: "project-ask-page"
    backable: true
    onBackWanted: page.window.closeFile()
    onSourceOpened: (project, file) => page.window.openProjectFile(project, file)
    onChatPickerWanted: {
        const picker = chatPicker.createObject(page, {
            engine: page.engine,
            project: page.project,
            transientParent: page.Window.window
        }) as TeamsChatPickerDialog
        picker.drafted.connect(prompt => page.handOff(prompt))
        picker.closing.connect(() => picker.destroy())
        picker.show()
    }

    Component {
        id: chatPicker
        TeamsChatPickerDialog {}
    }
}
